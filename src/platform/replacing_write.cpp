// Write beside, then replace.
#include "platform/replacing_write.h"

#include "platform/file_handle.h"

namespace platform {

// Writing and moving share one failure path, which deletes the temporary file.
bool WriteReplacing(const std::string& path, const FileWriter& write, std::string& error) {
    const std::string temporary = path + ".tmp";
    if (write(temporary.c_str(), error)) {
        if (MoveFileReplacing(temporary.c_str(), path.c_str()))
            return true;
        // The cause is read before the cleanup below, whose own system call could replace it.
        error = "Cannot replace \"" + path + "\": " + LastErrorText();
    }
    DeleteFileAt(temporary.c_str());
    return false;
}

}  // namespace platform
