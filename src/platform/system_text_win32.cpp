// Windows text conversions: UTF-8 inside, UTF-16 for the wide calls, the ANSI code page for the sync software.
#include "platform/system_text.h"

#include <windows.h>

#include <cwchar>

namespace platform {

// Each conversion asks the system for the length, then fills a string of exactly that size. Empty
// input returns early because the system calls treat a zero length as an error, and a failed
// length query gives an empty string.
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // With the size given explicitly, the length counts no terminator and embedded nulls are
    // converted like other characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], length);
    return wide;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::string WideToUtf8(const wchar_t* text) {
    // Text from a pointer ends at its first null; a null pointer must not reach the std::wstring
    // constructor.
    return text ? WideToUtf8(std::wstring(text)) : std::string();
}

std::string AnsiToUtf8(const std::string& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], length);
    // Windows converts code pages only to or from UTF-16, hence the second step.
    return WideToUtf8(wide);
}

}  // namespace platform
