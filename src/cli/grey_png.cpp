// PNG encoding of grey previews.
#include "cli/grey_png.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace {

// Builds a complete PNG in memory for a grey picture. EncodeGreyPng puts a filter byte before each
// row, StoreZlib wraps the rows in stored blocks ending in an Adler-32, and PutChunk frames each
// part with its length and CRC-32. The two checksums cover different bytes: Adler-32 the raw rows,
// CRC-32 a chunk's type and data as written. The CRC table is computed at compile time, so Crc32
// needs no set-up call.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Largest payload of one stored deflate block.
constexpr std::size_t kStoredBlockMax = 65535;

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data but not the length. An
// empty chunk such as IEND therefore still takes 12 bytes. type must point to at least four
// characters.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crc_start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + crc_start, out.size() - crc_start));
}

// Reducing at every step keeps both sums below 65521, so each fits its 16-bit half. The single
// byte 0x61 gives a = 98 and b = 98, hence 0x00620062.
std::uint32_t Adler32(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % kModulus;
        b = (b + a) % kModulus;
    }
    return b << 16 | a;
}

// A zlib stream of stored blocks holding raw unchanged.
std::vector<std::uint8_t> StoreZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary, check bits
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets the final block a deflate stream must
    // end with. 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        // Deflate wants the length low byte first, then its complement, unlike the big-endian
        // numbers elsewhere in a PNG. 4465 (0x1171) is written 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    PutBig32(out, Adler32(raw));
    return out;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> EncodeGreyPng(std::uint32_t width,
                                        std::uint32_t height,
                                        const std::vector<std::uint8_t>& pixels) {
    // Dividing avoids a width x height product that could overflow, and the zero test must come
    // first to protect the division. Surplus pixels are ignored: 10 bytes at width 3 allow height
    // 3 but not 4.
    if (width == 0 || height == 0 || pixels.size() / width < height)
        return {};
    // Each row is preceded by its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(width + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
        raw.insert(raw.end(), row, row + width);
    }

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, adaptive filtering, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoreZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}
