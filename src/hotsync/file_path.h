// CFilePath: a path of at most 255 characters (UTF-16 units, as Windows counts them) in a fixed buffer of UTF-8.
#pragma once

#include <array>
#include <cstddef>

#include "platform/path_tail.h"

// What joins folder names in the paths the desktop sync software's folders are built from.
inline constexpr char kPathSeparator = platform::kPathSeparator;

// A text that does not fit is refused, never cut: a cut path would name another file.
class CFilePath {
  public:
    static constexpr std::size_t kMostCharacters = 255;
    // 255 characters of three UTF-8 bytes each (one outside the BMP takes four bytes and two units), and the zero.
    static constexpr std::size_t kCapacity = 3 * kMostCharacters + 1;

    CFilePath() = default;
    // Takes the text when it fits; otherwise the path stays empty, so nothing can be opened with it.
    explicit CFilePath(const char* text);
    CFilePath(const CFilePath&) = default;
    CFilePath& operator=(const CFilePath&) = default;

    virtual ~CFilePath() = default;
    virtual const char* GetPath() const;
    // Copies the text into out; 1 when it does not fit in capacity, with out left alone.
    virtual int CopyTo(char* out, std::size_t capacity) const;
    // Replaces the text (UTF-8); 1 for a null text or one longer than 255 characters, which leaves the path empty.
    virtual int Set(const char* text);
    virtual int Assign(const CFilePath& other);

    // The UTF-16 units of length bytes of UTF-8 text: the characters Windows counts in a path.
    static std::size_t PathCharacters(const char* text, std::size_t length);

  private:
    std::array<char, kCapacity> text_{};
};
