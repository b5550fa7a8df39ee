// The file name's start, by the separators of both platforms and, on Windows, a drive prefix.
#include "platform/path_tail.h"

namespace platform {

std::size_t FileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    // A drive-relative path names its file right after the colon.
    if (kWindows && start == 0 && path.size() >= 2 && path[1] == ':')
        start = 2;
    return start;
}

}  // namespace platform
