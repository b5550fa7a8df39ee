// CDiskFile over the platform's file calls: one open at a time, shared with no other program.
#include "hotsync/disk_file.h"

// Keeps at most one platform file handle, in file_: Open fills it, Close or destruction empties
// it, and reading, writing, seeking and sizing give 1 while it is empty. Exists, Create and Delete
// work from the path alone and leave a held handle as it is.
CDiskFile::CDiskFile(const CFilePath& path) : path_(path) {}

bool CDiskFile::Exists() const {
    return path_.GetPath()[0] != '\0' && platform::FileExists(path_.GetPath());
}

int CDiskFile::Open(int mode) {
    platform::FileAccess access;
    switch (mode) {
        case kOpenRead:
            access = platform::FileAccess::Read;
            break;
        case kOpenWrite:
            access = platform::FileAccess::Write;
            break;
        case kOpenReadWrite:
            access = platform::FileAccess::ReadWrite;
            break;
        default:
            return 1;
    }
    // A second Open does not replace the handle, so changing the mode takes a Close first.
    if (file_ || path_.GetPath()[0] == '\0')
        return 1;
    platform::FileHandle handle = platform::OpenExistingFile(path_.GetPath(), access);
    // kNoFile must not get into file_, since the other methods take a filled optional to mean an
    // open file.
    if (handle == platform::kNoFile)
        return 1;
    file_.emplace(handle);
    return 0;
}

int CDiskFile::Close() {
    file_.reset();
    return 0;
}

int CDiskFile::Create() {
    if (path_.GetPath()[0] == '\0')
        return 1;
    // The handle is local and closes on return; a later Open, which shares with nobody, would
    // otherwise meet it.
    platform::ScopedFile created(platform::CreateFileForWriting(path_.GetPath()));
    return created.IsOpen() ? 0 : 1;
}

int CDiskFile::Read(void* buffer, const std::uint32_t& count) {
    std::uint32_t got = 0;
    if (!file_ || !platform::ReadFromFile(file_->Get(), buffer, count, got))
        return 1;
    // A short read counts as a failure: 50 bytes got for 78 asked gives 1.
    return got == count ? 0 : 1;
}

int CDiskFile::Write(const void* buffer, const std::uint32_t& count) {
    return file_ && platform::WriteToFile(file_->Get(), buffer, count) ? 0 : 1;
}

platform::FileHandle CDiskFile::GetHandle() const {
    return file_ ? file_->Get() : platform::kNoFile;
}

int CDiskFile::GetSize(std::uint64_t& size) const {
    return file_ && platform::GetFileSize(file_->Get(), size) ? 0 : 1;
}

int CDiskFile::Seek(std::uint32_t position) {
    return file_ && platform::SeekFile(file_->Get(), position) ? 0 : 1;
}

int CDiskFile::Delete() {
    if (path_.GetPath()[0] == '\0')
        return 1;
    return platform::DeleteFileAt(path_.GetPath()) ? 0 : 1;
}
