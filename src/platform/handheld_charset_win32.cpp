// The handheld's character set on Windows: the ANSI code page, as the desktop program has always written it.
#include "platform/handheld_charset.h"

#include <windows.h>

namespace platform {

HandheldCharset::HandheldCharset() : codePage_(GetACP()) {
    name_ = codePage_ == 1252 ? "WINDOWS-1252" : "code page " + std::to_string(codePage_);
}

bool HandheldCharset::Select(const std::string& name, std::string& error) {
    (void)name;
    error = "on Windows the handheld's text is always written in the system's ANSI code page (" + name_ +
            "), as the desktop program writes it";
    return false;
}

bool HandheldCharset::Encode(char32_t character, std::string& bytes) const {
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return false;
    wchar_t wide[2] = {};
    int units = 1;
    if (character >= 0x10000) {
        const char32_t offset = character - 0x10000;
        wide[0] = static_cast<wchar_t>(0xD800 + (offset >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(character);
    }
    char out[8] = {};
    // A UTF-8 code page (the system's "beta" option) holds every character and takes no flags.
    const bool utf8 = codePage_ == CP_UTF8;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(codePage_, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out,
                                           nullptr, utf8 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    bytes.append(out, static_cast<std::size_t>(length));
    return true;
}

}  // namespace platform
