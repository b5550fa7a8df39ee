// The downloaded file is outside input: every offset is checked against the file before anything is read.
#include "conduit/photo_file.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace conduit {
namespace {

// Turns a file image into a checked resource list and database name. Load reads the file into a
// local vector and passes it to Parse, which clears the object first, works on locals and moves
// them into the members only after the last check, so a false return leaves it empty. ResourceData
// relies on the offsets accepted here and does no check of its own.
constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kCountOffset = 76;
constexpr std::size_t kEntrySize = 10;
constexpr std::size_t kNameSize = 32;
constexpr std::uint32_t kLargestResource = 0xFFFF;

std::uint16_t ReadBig16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t ReadBig32(const std::uint8_t* p) {
    // Each byte is widened before its shift: a plain byte promotes to signed int, which 0x80 << 24
    // would overflow.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long length = std::ftell(file.get());
    // The records carry sizes and addresses in 32 bits; a file beyond that is not one of ours.
    if (length < 0 || static_cast<unsigned long>(length) > std::numeric_limits<std::uint32_t>::max() ||
        std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // An empty file passes here, since 0 bytes were wanted and read; Parse then rejects it as
    // shorter than the header.
    return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

}  // namespace

bool CPhotoFile::Load(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        Clear();
        return false;
    }
    return Parse(std::move(bytes));
}

void CPhotoFile::Clear() {
    bytes_.clear();
    name_.fill(0);
    resources_.clear();
}

bool CPhotoFile::Parse(std::vector<std::uint8_t> bytes) {
    Clear();
    if (bytes.size() < kHeaderSize)
        return false;

    const std::size_t count = ReadBig16(bytes.data() + kCountOffset);
    const std::size_t list_end = kHeaderSize + count * kEntrySize;
    if (bytes.size() < list_end)
        return false;

    std::vector<Resource> resources(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.data() + kHeaderSize + i * kEntrySize;
        resources[i] = Resource{ReadBig32(entry), ReadBig16(entry + 4), ReadBig32(entry + 6), 0};
    }
    // A resource ends where the next begins, the last at the end of the file: with two entries in
    // 200 bytes, offsets 98 and 150 give sizes 52 and 50. The offset tests come before the
    // subtraction, which is unsigned and would wrap. Only the last resource may be empty.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t offset = resources[i].offset;
        const std::uint64_t end = i + 1 < count ? resources[i + 1].offset : bytes.size();
        if (offset < list_end || offset > bytes.size() || (i + 1 < count && end <= offset) ||
            end - offset > kLargestResource)
            return false;
        resources[i].size = static_cast<std::uint32_t>(end - offset);
    }

    // Stops at index 30, so the last byte keeps the zero that Clear put there.
    for (std::size_t i = 0; i + 1 < kNameSize && bytes[i] != 0; ++i)
        name_[i] = static_cast<char>(bytes[i]);
    bytes_ = std::move(bytes);
    resources_ = std::move(resources);
    return true;
}

}  // namespace conduit
