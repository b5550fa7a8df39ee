// Listing the desktop's HotSync users and queueing converted photos for one of them, as Send To HotSync does.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "hotsync/hotsync_user_list.h"
#include "platform/replacing_write.h"

// Prints one line per desktop user, INDEX<TAB>ID<TAB>NAME<TAB>INSTALL FOLDER, in file order. 0, or 1 with a
// message naming what is missing when the user list cannot be read.
int ListHotSyncUsers(std::ostream& out, std::ostream& err);

class HotSyncQueue {
  public:
    // Reads the user list and picks the user named (exactly) or numbered by user. False with error and the exit
    // code the command ends with: 1 when the list cannot be read, 2 when no such user exists.
    bool Open(const std::string& user, std::string& error, int& exit_code);

    // Queues the file as Send To HotSync does (SendToHotSync); false with reason when it was not queued completely.
    bool Queue(const std::string& title, const platform::FileWriter& write, std::string& reason);

    // The user's install folder and name for the progress line, control characters escaped
    // (EscapeControlCharacters).
    const std::string& InstallFolder() const { return install_folder_; }
    const std::string& UserName() const { return user_name_; }

  private:
    std::unique_ptr<CHotSyncUserList> users_;
    std::int16_t index_ = -1;
    std::string user_name_;
    std::string install_folder_;
};
