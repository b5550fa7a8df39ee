// CDiskFile: a file handle named by a CFilePath, opened for exclusive use.
#pragma once

#include <cstdint>
#include <optional>

#include "hotsync/file_path.h"
#include "platform/file_handle.h"

// Open modes.
inline constexpr int kOpenRead = 1;
inline constexpr int kOpenWrite = 2;
inline constexpr int kOpenReadWrite = 3;

// Operations give 0 for success and 1 for failure unless said otherwise. Closed when destroyed.
class CDiskFile {
  public:
    explicit CDiskFile(const CFilePath& path);
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    virtual ~CDiskFile() = default;
    // True when the path names an existing file (not a folder). Opens nothing.
    virtual bool Exists() const;
    // Opens an existing file unshared for mode 1 (read), 2 (write) or 3 (both); any other mode, an empty path or
    // a file already open here fails.
    virtual int Open(int mode);
    virtual int Close();
    // Creates the file empty, replacing one that exists, and closes it again.
    virtual int Create();
    // 0 only when all count bytes came; count is left unchanged.
    virtual int Read(void* buffer, const std::uint32_t& count);
    virtual int Write(const void* buffer, const std::uint32_t& count);
    virtual platform::FileHandle GetHandle() const;
    // The size in bytes into size; 1 when it cannot be had (a 1-byte file is not mistaken for a failure).
    virtual int GetSize(std::uint64_t& size) const;
    // Moves to position bytes from the start.
    virtual int Seek(std::uint32_t position);
    virtual int Delete();

  private:
    std::optional<platform::ScopedFile> file_;  // empty while not open
    CFilePath path_;
};
