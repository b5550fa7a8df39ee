// The walk from the Exif header to the dates of IFD0 and the Exif IFD, every read checked against the payload's
// end; and the walk through a file's segments to its Exif segment, every length checked against the file.
#include "imaging/exif_date.h"

#include <array>
#include <cstring>
#include <vector>

#include "imaging/tiff_reader.h"

namespace exif {
namespace {

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kDateTimeTag = 0x0132;
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kLongType = 4;
constexpr std::size_t kDateLength = 19;  // "YYYY:MM:DD HH:MM:SS", then a zero byte that must be there too

// The entry of tag in the IFD at offset: its type, count and value field's offset. False when it is not there.
bool FindEntry(const TiffReader& tiff,
               std::uint32_t ifd,
               std::uint16_t tag,
               std::uint16_t& type,
               std::uint32_t& count,
               std::size_t& value) {
    std::uint16_t entries = 0;
    if (!tiff.Read16(ifd, entries))
        return false;
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t{ifd} + 2 + i * kEntrySize;
        std::uint16_t entry_tag = 0;
        if (!tiff.Read16(entry, entry_tag) || !tiff.Read16(entry + 2, type) || !tiff.Read32(entry + 4, count))
            return false;
        if (entry_tag == tag) {
            value = entry + 8;
            return true;
        }
    }
    return false;
}

// The date of tag in the IFD at offset, as "YYYY-MM-DD_HH.MM.SS"; empty when it is missing or malformed.
std::string DateOf(const TiffReader& tiff, std::uint32_t ifd, std::uint16_t tag) {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t value = 0;
    std::uint32_t offset = 0;
    if (!FindEntry(tiff, ifd, tag, type, count, value) || type != kAsciiType || count < kDateLength ||
        !tiff.Read32(value, offset) || offset > tiff.Size() || tiff.Size() - offset < kDateLength + 1)
        return {};
    std::string text(reinterpret_cast<const char*>(tiff.Data() + offset), kDateLength);
    for (std::size_t i = 0; i < kDateLength; ++i) {
        const char expected = i == 4 || i == 7 ? ':' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? text[i] < '0' || text[i] > '9' : text[i] != expected)
            return {};
    }
    text[4] = text[7] = '-';
    text[10] = '_';
    text[13] = text[16] = '.';
    return text;
}

}  // namespace

std::string ReadDateTaken(const std::uint8_t* payload, std::size_t length) {
    if (!payload || length < sizeof kExifHeader + kTiffHeaderSize ||
        std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0)
        return {};
    const std::uint8_t* data = payload + sizeof kExifHeader;
    if (!(data[0] == data[1] && (data[0] == 'M' || data[0] == 'I')))
        return {};
    const TiffReader tiff(data, length - sizeof kExifHeader, data[0] == 'M');
    std::uint32_t ifd0 = 0;
    if (!tiff.Read32(4, ifd0))
        return {};
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t value = 0;
    std::uint32_t exif_ifd = 0;
    if (FindEntry(tiff, ifd0, kExifIfdTag, type, count, value) && type == kLongType && count == 1 &&
        tiff.Read32(value, exif_ifd) && exif_ifd != ifd0) {
        if (std::string original = DateOf(tiff, exif_ifd, kDateTimeOriginalTag); !original.empty())
            return original;
    }
    return DateOf(tiff, ifd0, kDateTimeTag);
}

std::string ReadDateTaken(platform::FileHandle file) {
    constexpr int kMostSegments = 64;
    constexpr std::uint8_t kApp1 = 0xE1;
    std::array<std::uint8_t, 4> head{};
    std::uint32_t got = 0;
    std::uint64_t size = 0;
    if (!platform::GetFileSize(file, size) || !platform::SeekFile(file, 0) ||
        !platform::ReadFromFile(file, head.data(), 2, got) || got != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return {};
    std::uint64_t at = 2;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        // A marker and its length; the segments before the first scan all have one.
        if (at + 4 > size || !platform::SeekFile(file, static_cast<std::uint32_t>(at)) ||
            !platform::ReadFromFile(file, head.data(), 4, got) || got != 4 || head[0] != 0xFF)
            return {};
        const std::uint8_t marker = head[1];
        const std::uint32_t length = static_cast<std::uint32_t>(head[2] << 8 | head[3]);
        if (marker == 0xDA || marker == 0xD9 || length < 2 || at + 2 + length > size)
            return {};
        if (marker == kApp1) {
            std::vector<std::uint8_t> payload(length - 2);
            if (!platform::ReadFromFile(file, payload.data(), static_cast<std::uint32_t>(payload.size()), got) ||
                got != payload.size())
                return {};
            if (payload.size() >= sizeof kExifHeader &&
                std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0)
                return ReadDateTaken(payload.data(), payload.size());
        }
        at += 2 + length;
        if (at > 0xFFFFFFFFu)
            return {};
    }
    return {};
}

}  // namespace exif
