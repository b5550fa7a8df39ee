// The handheld's character set: the bytes that one character of a title or a note becomes on the handheld.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One character set, chosen when the program starts: on Windows the ANSI code page (the handheld of a Japanese
// system reads Shift-JIS, that of a Western one Windows-1252), elsewhere Windows-1252 unless Select names another.
// Encode is safe from several threads once the set is chosen.
class HandheldCharset {
  public:
    // The system's own set.
    HandheldCharset();

    // Chooses the set an iconv name gives ("WINDOWS-1251", "ISO-8859-2", ...). False, with the reason in error and
    // the set unchanged, for a name the system does not know and for a set that is not single-byte or does not
    // keep ASCII as it is (UTF-8, UTF-16, Shift-JIS, EBCDIC). On Windows no name is taken: the set is the code
    // page the desktop program writes.
    bool Select(const std::string& name, std::string& error);

    // The set's name as a person knows it ("WINDOWS-1252", "code page 932").
    const std::string& Name() const { return name_; }

    // Appends the set's bytes for character (a Unicode scalar value) to bytes; false, with bytes unchanged, when
    // the set has no character for it (no best-fit look-alike is taken) or character is 0.
    bool Encode(char32_t character, std::string& bytes) const;

  private:
    std::string name_;
#ifdef _WIN32
    std::uint32_t codePage_ = 0;
#else
    // The characters of bytes 0 to 255, sorted by character, for the way back.
    std::vector<std::pair<char32_t, std::uint8_t> > table_;
#endif
};

}  // namespace platform
