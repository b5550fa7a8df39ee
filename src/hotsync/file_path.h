// CFilePath: a path of at most 255 characters in a fixed 256-byte buffer.
#pragma once

#include <array>
#include <cstddef>

// What joins folder names in the paths the desktop sync software's folders are built from.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A text that does not fit is refused, never cut: a cut path would name another file.
class CFilePath {
  public:
    static constexpr std::size_t kCapacity = 256;

    CFilePath() = default;
    // Takes the text when it fits; otherwise the path stays empty, so nothing can be opened with it.
    explicit CFilePath(const char* text);
    CFilePath(const CFilePath&) = default;
    CFilePath& operator=(const CFilePath&) = default;

    virtual ~CFilePath() = default;
    virtual const char* GetPath() const;
    // Copies the text into out; 1 when it does not fit in capacity, with out left alone.
    virtual int CopyTo(char* out, std::size_t capacity) const;
    // Replaces the text; 1 for a null text or one longer than 255 characters, which leaves the path empty.
    virtual int Set(const char* text);
    virtual int Assign(const CFilePath& other);

  private:
    std::array<char, kCapacity> text_{};
};
