// Folder listing with opendir and stat.
#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& error) {
    entries.clear();
    const std::string path = folder.empty() ? "." : folder;
    DIR* listing = opendir(path.c_str());
    if (!listing) {
        error = std::strerror(errno);
        return false;
    }
    const std::string prefix = path.back() == '/' ? path : path + "/";
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        const bool known = stat((prefix + name).c_str(), &status) == 0;
        entries.push_back({name, known && S_ISDIR(status.st_mode), known && S_ISREG(status.st_mode)});
        errno = 0;
    }
    const int failure = errno;
    closedir(listing);
    if (failure != 0) {
        error = std::strerror(failure);
        return false;
    }
    return true;
}

}  // namespace platform
