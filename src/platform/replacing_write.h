// Writing a file so that a failure never leaves a half-written file where a good one stood.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Writes a whole file at path; false with error naming the file and the cause when it cannot.
using FileWriter = std::function<bool(const char* path, std::string& error)>;

// What a write to a path would meet there.
enum class WriteTargetKind {
    Nothing,  // no file yet (or the system would not say: the write itself then tells why)
    File,     // a file on disk
    Folder,
    Stream,  // a FIFO, a device, a socket, a console: written straight into, never replaced
};

struct WriteTarget {
    std::string path;  // where the file really is: every symbolic link (on Windows every reparse point) followed
    WriteTargetKind kind = WriteTargetKind::Nothing;
};

// The final target of path. On Windows the device names (NUL, CON, ...) and \\.\ paths are streams.
WriteTarget ResolveWriteTarget(const std::string& path);

// Writes path completely or not at all. A symbolic link is written through to its final target: write runs on
// the target's path + ".tmp", which is renamed over the target only once it is complete; on failure the
// temporary file is removed, any older file stands, and error says why. A stream (FIFO, device, console) is
// written straight into by write, never renamed over or removed; a folder is refused. The error names path, the
// name the caller gave, wherever the writer named the file it was given.
bool WriteReplacing(const std::string& path, const FileWriter& write, std::string& error);

}  // namespace platform
