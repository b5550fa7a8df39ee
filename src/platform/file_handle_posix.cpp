// POSIX files behind the platform file handle.
#include "platform/file_handle.h"

#include <limits.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/replacing_write.h"

namespace platform {

// Maps each platform file call onto one or a few POSIX calls, with the descriptor carried as the
// FileHandle number and a negative result turned into kNoFile. The opens pass O_CLOEXEC, so a
// descriptor does not stay open in a program started through exec. CopyFileReplacing is built from
// the opens, reads and writes of this same code. LastErrorText reads errno, so a caller has to ask
// for it before another system call overwrites the cause.
FileHandle OpenExistingFile(const char* path, FileAccess access) {
    int flags = access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(path, flags | O_CLOEXEC);
    return fd < 0 ? kNoFile : fd;
}

FileHandle OpenRegularFileForReading(const char* path, FileRefusal& refusal) {
    refusal = FileRefusal::None;
    const auto refuse = [&refusal](const struct stat& st) {
        refusal = S_ISDIR(st.st_mode) ? FileRefusal::Folder : FileRefusal::NotRegular;
        return kNoFile;
    };
    // Looked at before it is opened, so that no FIFO or device is ever opened; and again once open, as the name
    // may have been given to something else in between (the open does not wait, whatever it finds).
    struct stat st {};
    if (::stat(path, &st) != 0)
        return kNoFile;
    // stat follows symlinks, so a link to a regular file passes and a link to a folder is refused
    // as a folder.
    if (!S_ISREG(st.st_mode))
        return refuse(st);
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling terminal.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return kNoFile;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st);
    }
    // Nonblocking mode was wanted for the open alone; it is cleared here so that the caller gets
    // an ordinary blocking descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // close may change errno, so the cause of the fcntl failure is kept across it for
        // LastErrorText.
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return kNoFile;
    }
    return fd;
}

FileHandle CreateFileForWriting(const char* path) {
    // The process's umask takes bits away from 0666, and the mode matters only when the file is
    // new.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? kNoFile : fd;
}

bool ReadFromFile(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    auto* out = static_cast<char*>(buffer);
    // read may give fewer bytes than asked for, so the loop goes on until count is reached or the
    // file ends. With count 8192 and 1808 bytes left, got ends as 1808 and the result is still
    // true.
    while (got < count) {
        ssize_t n = ::read(static_cast<int>(file), out + got, count - got);
        if (n < 0) {
            // A signal arrived before any byte was read; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool WriteToFile(FileHandle file, const void* buffer, std::uint32_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(static_cast<int>(file), in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Taking zero as progress would loop forever. errno is set by hand because a write that
        // returns 0 reports no error of its own.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool SeekFile(FileHandle file, std::uint32_t offset) {
    return ::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool GetFileSize(FileHandle file, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void CloseFile(FileHandle file) {
    if (file != kNoFile)
        ::close(static_cast<int>(file));
}

bool FileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileIdentity(const char* path) {
    struct stat st {};
    if (::stat(path, &st) == 0)
        return "file " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
    // Not there yet: the folder it would be made in, by its own identity, and the name in it.
    const std::string text = path;
    // "a/b.txt" gives folder "a" and name "b.txt"; "b.txt" gives "."; "/b.txt" gives "/", as
    // cutting at position 0 would leave an empty folder name.
    const std::size_t slash = text.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    // The leading word keeps the key of a file still to be made apart from that of an existing
    // one.
    if (::stat(folder.c_str(), &st) == 0)
        return "name " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
               text.substr(slash == std::string::npos ? 0 : slash + 1);
    // The folder cannot be looked up either, so only the spelling is left, and two spellings of
    // one path get different keys here.
    return "path " + text;
}

bool DeleteFileAt(const char* path) {
    return ::unlink(path) == 0;
}

bool CreateFolder(const char* path) {
    return ::mkdir(path, 0777) == 0;
}

bool CopyFileReplacing(const char* from, const char* to) {
    ScopedFile source(OpenExistingFile(from, FileAccess::Read));
    if (!source.IsOpen())
        return false;
    // Truncating the target first would empty a source that is the target under another name.
    struct stat from_stat {};
    struct stat to_stat {};
    // A target that does not exist fails its stat, and the copy goes ahead.
    if (::fstat(static_cast<int>(source.Get()), &from_stat) != 0 ||
        (::stat(to, &to_stat) == 0 && to_stat.st_dev == from_stat.st_dev && to_stat.st_ino == from_stat.st_ino))
        return false;
    ScopedFile target(CreateFileForWriting(to));
    if (!target.IsOpen())
        return false;
    std::array<char, 8192> buffer{};
    for (;;) {
        std::uint32_t got = 0;
        if (!ReadFromFile(source.Get(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), got))
            return false;
        // ReadFromFile gives zero bytes with success only at the end of the file, so this is the
        // one way out that reports a finished copy.
        if (got == 0)
            return true;
        if (!WriteToFile(target.Get(), buffer.data(), got))
            return false;
    }
}

bool MoveFileReplacing(const char* from, const char* to) {
    // rename works within one file system; a target on another one makes it fail and leaves the
    // source in place.
    return std::rename(from, to) == 0;
}

WriteTarget ResolveWriteTarget(const std::string& path) {
    // As many links as the system itself follows; a longer chain is left for the write to fail on (ELOOP).
    constexpr int kMostLinks = 40;
    WriteTarget target{path, WriteTargetKind::Nothing};
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st {};
        if (::lstat(target.path.c_str(), &st) != 0)
            return target;
        if (!S_ISLNK(st.st_mode)) {
            target.kind = S_ISREG(st.st_mode)   ? WriteTargetKind::File
                          : S_ISDIR(st.st_mode) ? WriteTargetKind::Folder
                                                : WriteTargetKind::Stream;
            return target;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.path.c_str(), &link[0], link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return target;
        link.resize(static_cast<std::size_t>(length));
        // A relative link is read from the folder that holds it.
        const std::size_t slash = target.path.find_last_of('/');
        target.path = link[0] == '/' || slash == std::string::npos ? link : target.path.substr(0, slash + 1) + link;
    }
    // Written straight, the open fails on the chain (ELOOP), and nothing is renamed over a link.
    target.kind = WriteTargetKind::Stream;
    return target;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp, so text has a last character to look at
    // below.
    std::string text = folder && *folder ? folder : "/tmp";
    if (text.back() != '/')
        text += '/';
    return text;
}

std::string LastErrorText() {
    return std::strerror(errno);
}

}  // namespace platform
