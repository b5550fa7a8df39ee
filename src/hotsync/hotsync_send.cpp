// One picture into one user's install queue, through the temporary folder.
#include "hotsync/hotsync_send.h"

#include <array>

#include "hotsync/safe_file_name.h"
#include "platform/file_handle.h"
#include "settings/registry_paths.h"

// Sends a picture by way of a temporary file: the caller's writer fills it, the user list copies
// it into the install folder and raises the flag, and the temporary file is deleted on success and
// failure alike. The index and the install folder are checked before anything is written.
// CopyToInstall keeps the source's file name, so the name built here is also the one the install
// folder receives.
std::string HotSyncTemporaryPath(const std::string& title, std::string& reason) {
    const std::string folder = platform::TemporaryFolder();
    if (folder.empty()) {
        reason = "The system names no temporary folder to write the file in.";
        return {};
    }
    const std::string path = folder + MakeSafeFileName(title) + ".prc";
    // The capacity includes the terminating zero, so 259 bytes is the longest path accepted.
    if (path.size() >= CHotSyncUserList::kPathCapacity) {
        reason = "The temporary file \"" + path + "\" is longer than " +
                 std::to_string(CHotSyncUserList::kPathCapacity - 1) + " characters.";
        return {};
    }
    return path;
}

bool SendToHotSync(CHotSyncUserList& users,
                   std::int16_t index,
                   const std::string& title,
                   const platform::FileWriter& write,
                   std::string& reason) {
    if (index < 0 || index >= users.GetCount()) {
        reason = "The desktop software has no HotSync user to send the picture to.";
        return false;
    }
    std::array<char, CHotSyncUserList::kPathCapacity> folder{};
    if (users.GetInstallFolderPath(index, folder.data(), folder.size()) != 0) {
        reason = "The desktop user list gives no usable install folder for this HotSync user.";
        return false;
    }
    const std::string temporary = HotSyncTemporaryPath(title, reason);
    if (temporary.empty())
        return false;

    // Clears whatever already stands under this name; the result is ignored because there may be
    // nothing to delete.
    platform::DeleteFileAt(temporary.c_str());
    if (!write(temporary.c_str(), reason)) {
        platform::DeleteFileAt(temporary.c_str());
        return false;
    }
    const int queued = users.CopyToInstall(index, temporary.c_str());
    // The error text is taken before the delete, whose own system call could replace it.
    const std::string cause = platform::LastErrorText();
    platform::DeleteFileAt(temporary.c_str());
    if (queued == 0)
        return true;

    // CopyToInstall gives 1 for a failed copy and for an unraised flag alike, so its destination
    // is composed again here, folder plus file name.
    const std::string installed = std::string(folder.data()) + MakeSafeFileName(title) + ".prc";
    if (platform::FileExists(installed.c_str()))
        reason = "Copied to \"" + installed +
                 "\", but the install flag could not be set: the registry key "
                 "HKEY_CURRENT_USER\\" +
                 std::string(kPilotHotSyncManagerKeyPath) +
                 " is missing, so the next "
                 "HotSync may not install it.";
    else
        reason = "Cannot copy \"" + temporary + "\" into the install folder \"" + folder.data() + "\": " + cause + ".";
    return false;
}
