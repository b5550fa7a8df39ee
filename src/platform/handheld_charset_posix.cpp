// The handheld's character set through iconv: a table of the set's 256 bytes, read once when the set is chosen.
#include "platform/handheld_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

constexpr char kDefaultCharset[] = "WINDOWS-1252";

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
    std::string error;
    if (!ReadTable(name_, table_, error)) {
        // Without the system's tables only ASCII stays sure.
        table_.clear();
        for (int byte = 1; byte < 0x80; ++byte)
            table_.emplace_back(static_cast<char32_t>(byte), static_cast<std::uint8_t>(byte));
        name_ = "ASCII";
    }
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
