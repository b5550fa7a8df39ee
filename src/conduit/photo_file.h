// CPhotoFile: a downloaded handheld image file read whole into memory, its name and resource list checked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace conduit {

class CPhotoFile {
  public:
    // One entry of the resource list, in host order, with its size worked out from the offsets.
    struct Resource {
        std::uint32_t type;
        std::uint16_t id;
        std::uint32_t offset;
        std::uint32_t size;
    };

    // Reads the whole file at path and checks it as Parse does. False on any file error, a failed
    // allocation, a short read or a malformed layout; the object then holds nothing.
    bool Load(const char* path);

    // Takes bytes as the file's image. False when the layout is malformed: too short for the 78-byte header or
    // its resource list, offsets that point into the header or list, do not ascend or run past the end, or a
    // resource of 65,536 bytes or more (the write record carries the size in 16 bits as well).
    bool Parse(std::vector<std::uint8_t> bytes);

    // The database name: bytes 0 to 31 up to the first zero, at most 31 characters, zero-terminated.
    const std::array<char, 32>& DatabaseName() const { return name_; }
    const std::vector<Resource>& Resources() const { return resources_; }
    // The start of resource i's data within the file image. Only valid for i < Resources().size().
    const std::uint8_t* ResourceData(std::size_t i) const { return bytes_.data() + resources_[i].offset; }

  private:
    void Clear();

    std::vector<std::uint8_t> bytes_;
    std::array<char, 32> name_{};
    std::vector<Resource> resources_;
};

}  // namespace conduit
