// Text at the system's boundary: inside the programs every string is UTF-8; Windows takes file names as UTF-16
// and keeps the desktop sync software's texts in the ANSI code page.
#pragma once

#include <string>

namespace platform {

// A text the desktop sync software stored (a registry value, a users.dat name) in the ANSI code page, as UTF-8.
// Elsewhere its stand-in stores UTF-8 already, and the text is given back as it is.
std::string AnsiToUtf8(const std::string& text);

}  // namespace platform

#ifdef _WIN32
namespace platform {

// UTF-8 to UTF-16 for a wide call; a byte that is no part of a UTF-8 character becomes U+FFFD, which names no
// file, so a damaged name fails to open rather than opening another file.
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 from a wide call to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text);

}  // namespace platform
#endif
