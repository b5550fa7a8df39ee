// Byte-for-byte builders of downloaded photo files, so that each test shows exactly the layout it feeds in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conduit_testing {

struct TestResource {
    std::string type;  // four characters
    std::uint16_t id;
    std::vector<std::uint8_t> data;
};

inline void PutBig16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void PutBig32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    PutBig16(bytes, at, value >> 16);
    PutBig16(bytes, at + 2, value & 0xFFFF);
}

// A handheld image file: name in bytes 0..31 (cut to 32 bytes, not terminated when it fills them), the resource
// count at 76, the list at 78 and the resources packed one after another behind it.
inline std::vector<std::uint8_t> BuildPhotoFile(const std::string& name, const std::vector<TestResource>& resources) {
    std::vector<std::uint8_t> bytes(78 + 10 * resources.size(), 0);
    for (std::size_t i = 0; i < name.size() && i < 32; ++i)
        bytes[i] = static_cast<std::uint8_t>(name[i]);
    PutBig16(bytes, 32, 1);
    bytes[60] = 'Q', bytes[61] = 'r', bytes[62] = 'p', bytes[63] = 'x';
    bytes[64] = 'Q', bytes[65] = 'r', bytes[66] = 't', bytes[67] = 'h';
    PutBig16(bytes, 76, static_cast<std::uint32_t>(resources.size()));
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const std::size_t entry = 78 + 10 * i;
        for (std::size_t k = 0; k < 4; ++k)
            bytes[entry + k] = static_cast<std::uint8_t>(resources[i].type[k]);
        PutBig16(bytes, entry + 4, resources[i].id);
        PutBig32(bytes, entry + 6, static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), resources[i].data.begin(), resources[i].data.end());
    }
    return bytes;
}

// The picture file the desktop program writes: Pref, a note resource of note_size bytes and a 16-level bitmap.
inline std::vector<std::uint8_t> BuildPictureFile(const std::string& name, std::size_t note_size) {
    std::vector<std::uint8_t> pref = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(note_size)};
    std::vector<std::uint8_t> note(note_size, 'n');
    std::vector<std::uint8_t> bitmap(32 + 160 * 80);
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 7);
    return BuildPhotoFile(name, {{"Pref", 1100, pref}, {"Note", 1200, note}, {"PBmp", 1000, bitmap}});
}

}  // namespace conduit_testing
