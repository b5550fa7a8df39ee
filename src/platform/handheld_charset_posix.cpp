// The handheld's character set: Windows-1252 from a table of its own, any other set through iconv as a table of
// its 256 bytes, read once when the set is chosen.
#include "platform/handheld_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

constexpr char kDefaultCharset[] = "WINDOWS-1252";

// Windows-1252's bytes 0x80 to 0x9F (0: no character); the others are the Unicode characters of their own value.
// Kept here so that the default never hangs on the system's conversion modules (a static build may have none).
constexpr char32_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Owns an iconv descriptor for one scope.
class Converter {
  public:
    explicit Converter(const std::string& from) : cd_(iconv_open("UTF-32LE", from.c_str())) {}
    ~Converter() {
        if (IsOpen())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // What the single byte stands for: 1 for a character, 0 for a byte that is no character of the set, -1 for
    // a byte that starts a longer sequence.
    int Decode(std::uint8_t byte, char32_t& character) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {static_cast<char>(byte)};
        unsigned char out[8] = {};
        char* in_at = in;
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t in_left = sizeof in;
        std::size_t out_left = sizeof out;
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? -1 : 0;
        // A stateful set may still owe its output; anything but exactly one character is no character.
        if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
            sizeof out - out_left != 4) {
            return 0;
        }
        character =
            static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24);
        return 1;
    }

  private:
    iconv_t cd_;
};

// The set's table, or the reason it is refused.
bool ReadTable(const std::string& name, std::vector<std::pair<char32_t, std::uint8_t>>& table, std::string& error) {
    Converter converter(name);
    if (!converter.IsOpen()) {
        error = "the system knows no character set '" + name + "' (iconv -l lists them)";
        return false;
    }
    table.clear();
    for (int byte = 1; byte < 256; ++byte) {
        char32_t character = 0;
        const int decoded = converter.Decode(static_cast<std::uint8_t>(byte), character);
        if (decoded < 0) {
            error = "'" + name + "' is not a single-byte character set; the handheld reads one byte a character";
            return false;
        }
        if (byte < 0x80 && (decoded == 0 || character != static_cast<char32_t>(byte))) {
            error = "'" + name + "' does not keep ASCII as it is; the handheld's sets all do";
            return false;
        }
        if (decoded > 0)
            table.emplace_back(character, static_cast<std::uint8_t>(byte));
    }
    // Two bytes for one character: the way back takes the lower.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

}  // namespace

HandheldCharset::HandheldCharset() : name_(kDefaultCharset) {
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t character = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
        if (character != 0)
            table_.emplace_back(character, static_cast<std::uint8_t>(byte));
    }
    std::sort(table_.begin(), table_.end());
}

bool HandheldCharset::Select(const std::string& name, std::string& error) {
    std::vector<std::pair<char32_t, std::uint8_t>> table;
    if (!ReadTable(name, table, error))
        return false;
    table_ = std::move(table);
    name_ = name;
    return true;
}

bool HandheldCharset::Encode(char32_t character, std::string& bytes) const {
    const auto found = std::lower_bound(table_.begin(), table_.end(), character,
                                        [](const auto& entry, char32_t wanted) { return entry.first < wanted; });
    if (character == 0 || found == table_.end() || found->first != character)
        return false;
    bytes.push_back(static_cast<char>(found->second));
    return true;
}

}  // namespace platform
