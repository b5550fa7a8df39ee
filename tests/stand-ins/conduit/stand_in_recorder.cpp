// Each line is opened, appended and closed at once, so that both DLLs can write to the same log in order.
#include "stand-ins/conduit/stand_in_recorder.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace stand_in {
namespace {

bool ReadSetting(const char* name, std::string& value) {
    std::array<char, 1024> buffer{};
    const DWORD length = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length of 0 covers an unset or an empty variable. When the value doesn't fit, the call
    // returns the size it needs, so 1023 characters is the longest accepted; on failure value
    // stays untouched.
    if (length == 0 || length >= buffer.size())
        return false;
    value.assign(buffer.data(), length);
    return true;
}

}  // namespace

void RecordLine(const std::string& line) {
    std::string path;
    if (!ReadSetting("TAVIREL_STAND_IN_LOG", path))
        return;
    std::string escaped;
    for (char c : line) {
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    escaped += '\n';
    // Binary mode keeps the line end a single \n byte. If the file can't be opened, the line is
    // dropped silently.
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(escaped.data(), 1, escaped.size(), file);
        std::fclose(file);
    }
}

std::string Hex(const void* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Unsigned bytes keep both digit indexes within 0 to 15: 0xA5 gives "a", then "5".
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 15];
    }
    return text;
}

std::int32_t Setting(const char* name, std::int32_t fallback) {
    std::string value;
    if (!ReadSetting(name, value))
        return fallback;
    // Base 0 also reads a leading 0 as octal, so "010" gives 8; text without a number gives 0, not
    // fallback.
    return static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 0));
}

bool HasSetting(const char* name) {
    std::string value;
    return ReadSetting(name, value);
}

}  // namespace stand_in
