// The command line's way into the desktop sync software's install queue.
#include "cli/hotsync_queue.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "hotsync/safe_file_name.h"
#include "hotsync/user_lookup.h"
#include "platform/file_handle.h"
#include "settings/registry_paths.h"

namespace {

// The system's temporary folder, ending with a separator; empty when the system names none.
std::string TemporaryFolder() {
    std::error_code failed;
    std::string folder = std::filesystem::temp_directory_path(failed).string();
    if (failed || folder.empty())
        return {};
    if (folder.back() != '\\' && folder.back() != '/')
        folder += std::filesystem::path::preferred_separator;
    return folder;
}

}  // namespace

int ListHotSyncUsers(std::ostream& out, std::ostream& err) {
    CHotSyncUserList users;
    if (!users.IsValid()) {
        err << "tavirel-convert: " << DescribeUserListFailure(users) << '\n';
        return 1;
    }
    int unreadable = 0;
    for (std::int16_t index = 0; index < users.GetCount(); ++index) {
        std::string line;
        if (FormatUserLine(users, index, line))
            out << line << '\n';
        else
            ++unreadable;
    }
    if (unreadable > 0) {
        err << "tavirel-convert: " << unreadable << " of the " << users.GetCount()
            << " users in the desktop user list cannot be read (the list is damaged or a folder name is unusable)\n";
        return 1;
    }
    return 0;
}

bool HotSyncQueue::Open(const std::string& user, std::string& error, int& exit_code) {
    users_ = std::make_unique<CHotSyncUserList>();
    if (!users_->IsValid()) {
        error = DescribeUserListFailure(*users_);
        exit_code = 1;
        return false;
    }
    index_ = FindUser(*users_, user);
    std::array<char, CHotSyncUserList::kPathCapacity> folder{};
    std::array<char, 32> name{};
    if (index_ < 0) {
        error = "--hotsync: no desktop user is named or numbered '" + user + "' (see --list-users)";
        exit_code = 2;
        return false;
    }
    if (users_->GetName(index_, name.data(), name.size()) != 0 ||
        users_->GetInstallFolderPath(index_, folder.data(), folder.size()) != 0) {
        error = "--hotsync: the desktop user '" + user + "' has no usable install folder in the user list";
        exit_code = 1;
        return false;
    }
    user_name_ = name.data();
    install_folder_ = folder.data();
    return true;
}

bool HotSyncQueue::Queue(const std::string& title, const ImageFileWriter& write, std::string& reason) {
    const std::string file_name = MakeSafeFileName(title) + ".prc";
    const std::string folder = TemporaryFolder();
    if (folder.empty()) {
        reason = "Cannot queue for HotSync: the system names no temporary folder";
        return false;
    }
    // The desktop program's temporary path lives in a buffer of 260 bytes; a longer one is refused, not cut.
    const std::string temporary = folder + file_name;
    if (temporary.size() >= CHotSyncUserList::kPathCapacity) {
        reason = "Cannot queue for HotSync: the temporary file \"" + temporary + "\" is longer than " +
                 std::to_string(CHotSyncUserList::kPathCapacity - 1) + " characters";
        return false;
    }
    if (!write(temporary.c_str(), reason)) {
        platform::DeleteFileAt(temporary.c_str());
        return false;
    }
    const int queued = users_->CopyToInstall(index_, temporary.c_str());
    platform::DeleteFileAt(temporary.c_str());
    if (queued == 0)
        return true;
    const std::string installed = install_folder_ + file_name;
    if (platform::FileExists(installed.c_str()))
        reason = "Copied to \"" + installed + "\", but the install flag could not be set: the registry key "
                 "HKEY_CURRENT_USER\\" + std::string(kPilotHotSyncManagerKeyPath) + " is missing, so the next "
                 "HotSync may not install it";
    else
        reason = "Cannot copy \"" + temporary + "\" into the install folder \"" + install_folder_ + "\"";
    return false;
}
