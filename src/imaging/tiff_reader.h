// The TIFF data of an Exif segment, read in its own byte order, every read checked against its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace exif {

class TiffReader {
  public:
    TiffReader(const std::uint8_t* data, std::size_t size, bool big_endian)
        : data_(data), size_(size), big_endian_(big_endian) {}

    // False when the bytes at offset run past the end.
    bool Read16(std::size_t offset, std::uint16_t& value) const {
        if (offset > size_ || size_ - offset < 2)
            return false;
        const std::uint8_t* p = data_ + offset;
        value = static_cast<std::uint16_t>(big_endian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
        return true;
    }
    bool Read32(std::size_t offset, std::uint32_t& value) const {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        if (!Read16(offset, first) || !Read16(offset + 2, second))
            return false;
        value = big_endian_ ? std::uint32_t{first} << 16 | second : std::uint32_t{second} << 16 | first;
        return true;
    }
    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool big_endian_;
};

}  // namespace exif
