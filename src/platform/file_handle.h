// Operating-system file handles: unshared opens, exact-count reads and writes. Paths are UTF-8 (on Windows they
// reach the system through the wide calls).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A Win32 HANDLE or a POSIX descriptor, carried as a number so that no system header leaks out.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileAccess { Read, Write, ReadWrite };

// Opens an existing file for exclusive use (no sharing on Windows). kNoFile on failure.
FileHandle OpenExistingFile(const char* path, FileAccess access);

// What stood at a path that OpenRegularFileForReading refused to open.
enum class FileRefusal {
    None,        // nothing refused: the system's call failed, and LastErrorText() says why
    Folder,      // a folder
    NotRegular,  // a FIFO, a device, a socket: anything that is not a file on disk
};

// Opens an existing file for reading, for exclusive use (no sharing on Windows), only when it is a regular file
// on disk; anything else is refused without ever waiting on it (a FIFO with no writer does not block).
// kNoFile on failure, with refusal saying why.
FileHandle OpenRegularFileForReading(const char* path, FileRefusal& refusal);

// Creates a file for writing, replacing any file of that name, for exclusive use. kNoFile on failure.
FileHandle CreateFileForWriting(const char* path);

// Reads at most count bytes at the current position; got receives how many came. False on an error.
bool ReadFromFile(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got);

// Writes exactly count bytes; false when the system took fewer or failed.
bool WriteToFile(FileHandle file, const void* buffer, std::uint32_t count);

// Moves the position to offset bytes from the start.
bool SeekFile(FileHandle file, std::uint32_t offset);

// The file's size in bytes.
bool GetFileSize(FileHandle file, std::uint64_t& size);

// Closes the handle; kNoFile is ignored.
void CloseFile(FileHandle file);

bool FileExists(const char* path);

// True when path names a folder (symlinks followed).
bool FolderExists(const char* path);

// A key for the file that path names: two paths get the same key when they name the same file. An existing
// file (or folder) is known by its device and file number, whatever the spelling or the symlinks that reach it;
// a file still to be made by its folder and its name (on Windows by its full path name, in any case and with
// '/' or '\\').
std::string FileIdentity(const char* path);

bool DeleteFileAt(const char* path);

// Makes one folder level; false when it could not be made, also when it exists already.
bool CreateFolder(const char* path);

// Copies the file from to to, replacing an existing to.
bool CopyFileReplacing(const char* from, const char* to);

// Renames from to to, replacing an existing to in one step.
bool MoveFileReplacing(const char* from, const char* to);

// The system's temporary folder (UTF-8, as every path here), ending with a separator; empty when the system
// names none.
std::string TemporaryFolder();

// The cause of the last failed call of this thread, in words ("Permission denied", ...).
std::string LastErrorText();

// Owns a handle for one scope.
class ScopedFile {
  public:
    explicit ScopedFile(FileHandle file = kNoFile) : file_(file) {}
    ~ScopedFile() { CloseFile(file_); }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    FileHandle Get() const { return file_; }
    bool IsOpen() const { return file_ != kNoFile; }
    // Closes now; false when the close itself reported an error is not distinguished here.
    void Close() {
        CloseFile(file_);
        file_ = kNoFile;
    }

  private:
    FileHandle file_;
};

}  // namespace platform
