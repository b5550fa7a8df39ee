// Write beside, then replace.
#include "platform/replacing_write.h"

#include "platform/file_handle.h"

namespace platform {
namespace {

// error with every mention of the file written ("NAME") made a mention of the one the caller named.
void NameGivenPath(std::string& error, const std::string& written, const std::string& given) {
    // The quotes are part of the match, so the written path is not replaced where it is only a
    // piece of a longer quoted path.
    const std::string from = "\"" + written + "\"";
    const std::string to = "\"" + given + "\"";
    // Resuming after the inserted text ends the loop even when both names are equal, as they can
    // be for a stream given by its own path.
    for (std::size_t at = error.find(from); at != std::string::npos; at = error.find(from, at + to.size()))
        error.replace(at, from.size(), to);
}

}  // namespace

bool WriteReplacing(const std::string& path, const FileWriter& write, std::string& error) {
    const WriteTarget target = ResolveWriteTarget(path);
    if (target.kind == WriteTargetKind::Folder) {
        error = "Cannot write \"" + path + "\": is a folder";
        return false;
    }
    if (target.kind == WriteTargetKind::Stream) {
        const bool written = write(target.path.c_str(), error);
        if (!written)
            NameGivenPath(error, target.path, path);
        return written;
    }
    const std::string temporary = target.path + ".tmp";
    if (write(temporary.c_str(), error)) {
        if (MoveFileReplacing(temporary.c_str(), target.path.c_str()))
            return true;
        // The error text is taken before the temporary file is deleted, since that call can change
        // the system's last error.
        error = "Cannot replace \"" + path + "\": " + LastErrorText();
    } else {
        NameGivenPath(error, temporary, path);
    }
    // Both a failed write and a failed replace end here.
    DeleteFileAt(temporary.c_str());
    return false;
}

}  // namespace platform
