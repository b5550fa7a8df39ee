// The command line's way into the desktop sync software's install queue.
#include "cli/hotsync_queue.h"

#include <array>

#include "hotsync/hotsync_send.h"
#include "hotsync/user_lookup.h"

// Lists the desktop users, or picks one and queues photos under that user's index. Open must
// succeed before Queue is called, because Queue uses the list and the index that Open stored.
// Error text that quotes the user list or the requested user is escaped first, while the look-up
// and the queueing get the raw values.
int ListHotSyncUsers(std::ostream& out, std::ostream& err) {
    CHotSyncUserList users;
    if (!users.IsValid()) {
        err << "tavirel-convert: " << EscapeControlCharacters(DescribeUserListFailure(users)) << '\n';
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
    // A bad entry is counted and does not end the listing: with one bad user of five, four lines
    // are still printed, yet the result is 1 so a script can tell the list is incomplete.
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
        error = EscapeControlCharacters(DescribeUserListFailure(*users_));
        exit_code = 1;
        return false;
    }
    index_ = FindUser(*users_, user);
    std::array<char, CHotSyncUserList::kPathCapacity> folder{};
    std::array<char, kUserNameCapacity> name{};
    if (index_ < 0) {
        error = "--hotsync: no desktop user is named or numbered '" + EscapeControlCharacters(user) +
                "' (see --list-users)";
        exit_code = 2;
        return false;
    }
    // Both calls return 0 on success. The members for the progress line are set only after both
    // succeed, so a failed Open leaves them as they were.
    if (users_->GetName(index_, name.data(), name.size()) != 0 ||
        users_->GetInstallFolderPath(index_, folder.data(), folder.size()) != 0) {
        error = "--hotsync: the desktop user '" + EscapeControlCharacters(user) +
                "' has no usable install folder in the user list";
        exit_code = 1;
        return false;
    }
    // Both are only ever printed; the queue itself works with the list's own bytes.
    user_name_ = EscapeControlCharacters(name.data());
    install_folder_ = EscapeControlCharacters(folder.data());
    return true;
}

bool HotSyncQueue::Queue(const std::string& title, const platform::FileWriter& write, std::string& reason) {
    // The reason names the install folder, which comes from users.dat.
    if (SendToHotSync(*users_, index_, title, write, reason))
        return true;
    // Escaped only on failure; on success reason stays as SendToHotSync left it.
    reason = EscapeControlCharacters(reason);
    return false;
}
