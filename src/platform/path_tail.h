// A path's tail: the separator this platform joins folder names with, and the one rule for where a path's file
// name starts, which every part of the programs that takes a file name from a path goes by.
#pragma once

#include <cstddef>
#include <string>

#include "platform/system_kind.h"

namespace platform {

inline constexpr char kPathSeparator = kWindows ? '\\' : '/';

// Where the file name of path starts: after its last '\' or '/' (either, on every platform, as a path written on
// Windows may reach the Linux tool), and on Windows after a drive's colon ("C:photo.jpg"); 0 when there is none.
std::size_t FileNameStart(const std::string& path);

// The file name of path, from FileNameStart on.
inline std::string FileNameOf(const std::string& path) {
    return path.substr(FileNameStart(path));
}

// path as this platform writes paths, for showing it: on Windows each '/' made '\\' (a path given with '/' and
// joined with '\\' would show both), elsewhere unchanged.
inline std::string WithNativeSeparators(std::string path) {
    if (kWindows) {
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
    }
    return path;
}

}  // namespace platform
