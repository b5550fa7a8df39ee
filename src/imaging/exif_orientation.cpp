// The walk from the Exif header to IFD0's Orientation entry, every read checked against the payload's end.
#include "imaging/exif_orientation.h"

#include <cstring>

#include "imaging/tiff_reader.h"

namespace exif {
namespace {

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::size_t kTiffHeaderSize = 8;  // byte order, magic, offset of IFD0
constexpr std::size_t kEntrySize = 12;      // tag, type, count, value or offset
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

}  // namespace

Orientation ReadOrientation(const std::uint8_t* payload, std::size_t length) {
    if (!payload || length < sizeof kExifHeader + kTiffHeaderSize ||
        std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0)
        return Orientation::Upright;
    const std::uint8_t* tiff = payload + sizeof kExifHeader;
    const std::size_t size = length - sizeof kExifHeader;
    bool big_endian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return Orientation::Upright;
    const TiffReader reader(tiff, size, big_endian);
    std::uint16_t magic = 0;
    std::uint32_t ifd = 0;
    std::uint16_t entries = 0;
    // IFD0 lies after the header and holds all the entries its count claims.
    if (!reader.Read16(2, magic) || magic != kTiffMagic || !reader.Read32(4, ifd) || ifd < kTiffHeaderSize ||
        !reader.Read16(ifd, entries) || (reader.Size() - ifd - 2) / kEntrySize < entries)
        return Orientation::Upright;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * kEntrySize;
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint16_t value = 0;
        if (!reader.Read16(entry, tag))
            return Orientation::Upright;
        if (tag != kOrientationTag)
            continue;
        // The one SHORT stands in the first two bytes of the value field.
        if (!reader.Read16(entry + 2, type) || !reader.Read32(entry + 4, count) || !reader.Read16(entry + 8, value) ||
            type != kShortType || count != 1 || value < 1 || value > 8)
            return Orientation::Upright;
        return static_cast<Orientation>(value);
    }
    return Orientation::Upright;
}

}  // namespace exif
