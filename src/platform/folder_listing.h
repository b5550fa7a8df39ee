// The names in one folder, read through the system's own calls (the wide ones on Windows), so that names in any
// script arrive whole as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FolderEntry {
    std::string name;   // the entry's own name (UTF-8), without its folder
    bool folder;        // a folder (symlinks followed)
    bool regular_file;  // a file on disk (symlinks followed); neither this nor folder: a FIFO, a device, ...
};

// The entries of folder ("" for the working folder; a folder name may end with a separator, and on Windows be a
// drive alone, "C:"), without "." and "..", in the order the system gives them. False with the system's reason
// when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& error);

}  // namespace platform
