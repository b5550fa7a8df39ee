// The handheld image file: a Palm OS resource database carrying one 160 x 160 grey picture, its title as the
// database name, and a note. Shared by the writer and by the conduit, which reads the same bytes.
//
// Every number of two or four bytes is big-endian, the handheld's own order. Four-character codes are kept
// here as 32-bit values with the first character in the most significant byte, which is also their order on disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image_file {

constexpr std::uint32_t FourCharCode(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 8 | static_cast<std::uint8_t>(d);
}

inline constexpr std::uint32_t kDatabaseType = FourCharCode('Q', 'r', 'p', 'x');
inline constexpr std::uint32_t kCreator = FourCharCode('Q', 'r', 't', 'h');
inline constexpr std::uint32_t kPrefType = FourCharCode('P', 'r', 'e', 'f');
inline constexpr std::uint32_t kNoteType = FourCharCode('N', 'o', 't', 'e');
inline constexpr std::uint32_t kBitmapType = FourCharCode('P', 'B', 'm', 'p');

inline constexpr std::uint16_t kBitmapResourceId = 1000;
inline constexpr std::uint16_t kPrefResourceId = 1100;
inline constexpr std::uint16_t kNoteResourceId = 1200;

// Database header, 78 bytes.
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameFieldSize = 32;
inline constexpr std::size_t kNameMaxLength = 31;  // the rest of the field is its terminating zero
inline constexpr std::size_t kAttributesOffset = 32;
inline constexpr std::size_t kVersionOffset = 34;
inline constexpr std::size_t kCreationDateOffset = 36;
inline constexpr std::size_t kModificationDateOffset = 40;
inline constexpr std::size_t kBackupDateOffset = 44;
inline constexpr std::size_t kModificationNumberOffset = 48;
inline constexpr std::size_t kAppInfoOffset = 52;
inline constexpr std::size_t kSortInfoOffset = 56;
inline constexpr std::size_t kTypeOffset = 60;
inline constexpr std::size_t kCreatorOffset = 64;
inline constexpr std::size_t kUniqueIdSeedOffset = 68;
inline constexpr std::size_t kNextResourceListOffset = 72;
inline constexpr std::size_t kResourceCountOffset = 76;
inline constexpr std::size_t kDatabaseHeaderSize = 78;

inline constexpr std::uint16_t kAttributes = 0x0001;  // resource database
inline constexpr std::uint16_t kVersion = 0x0001;
// Fixed in every file, not the time of writing: the viewer compares nothing by date.
inline constexpr std::uint32_t kCreationDate = 0x360A23A8;
inline constexpr std::uint32_t kModificationDate = 0x360A23B8;

// Resource list right after the header, with no filler before the first resource.
inline constexpr std::uint16_t kResourceCount = 3;
inline constexpr std::size_t kResourceEntrySize = 10;  // type, id, offset
inline constexpr std::size_t kResourceListOffset = kDatabaseHeaderSize;
inline constexpr std::size_t kHeaderAreaSize = kResourceListOffset + kResourceCount * kResourceEntrySize;  // 108

// Resource Pref: three words, the third the note's stored length.
inline constexpr std::size_t kPrefOffset = kHeaderAreaSize;
inline constexpr std::size_t kPrefSize = 12;
inline constexpr std::uint32_t kPrefFirstWord = 0x08000000;

// Resource Note: the text, its zero, and one more zero to keep the size even.
inline constexpr std::size_t kNoteOffset = kPrefOffset + kPrefSize;  // 120
inline constexpr std::size_t kNoteBufferSize = 256;
inline constexpr std::size_t kNoteMaxLength = kNoteBufferSize - 1;

// Bytes the Note resource takes for a note of length bytes (0 to 255): even, at least 2.
constexpr std::size_t NoteResourceSize(std::size_t length) {
    return length == 0 ? 2 : length + 1 + ((length + 1) & 1);
}
// The third Pref word: the resource size, or 0 for an empty note.
constexpr std::uint32_t NoteStoredLength(std::size_t length) {
    return length == 0 ? 0 : static_cast<std::uint32_t>(NoteResourceSize(length));
}

// Resource PBmp: a 32-byte bitmap header, then 160 rows of packed pixels.
inline constexpr std::size_t kBitmapHeaderSize = 32;
inline constexpr std::int32_t kPictureSide = 160;
inline constexpr std::uint32_t kBitmapFlags = 0xFFFFFFFF;
inline constexpr std::int16_t kDepth16Levels = 4;  // bits per pixel
inline constexpr std::int16_t kDepth4Levels = 2;

// Bytes per file row at depth bits per pixel (4 or 2).
constexpr std::size_t RowBytes(std::int16_t depth) {
    return static_cast<std::size_t>(kPictureSide) * static_cast<std::size_t>(depth) / 8;
}
constexpr std::size_t PixelDataSize(std::int16_t depth) {
    return RowBytes(depth) * static_cast<std::size_t>(kPictureSide);
}
constexpr std::size_t FileSize(std::size_t note_length, std::int16_t depth) {
    return kNoteOffset + NoteResourceSize(note_length) + kBitmapHeaderSize + PixelDataSize(depth);
}

inline void PutBig16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
inline void PutBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}
inline std::uint16_t GetBig16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}
inline std::uint32_t GetBig32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace image_file
