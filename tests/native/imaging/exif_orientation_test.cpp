// The Orientation reader over Exif payloads in both byte orders, whole, damaged and hostile; every payload is a
// vector of exactly its own size, so a read past its end shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/exif_orientation.h"
#include "support/jpeg_fixture.h"

namespace {

using exif::Orientation;
using testing_support::ExifPayload;

Orientation Read(const std::vector<std::uint8_t>& payload) {
    return exif::ReadOrientation(payload.data(), payload.size());
}

// Offsets in ExifPayload's layout: the TIFF header after the six bytes of "Exif\0\0", IFD0 at 8 in it, the
// Orientation entry second.
constexpr std::size_t kTiff = 6;
constexpr std::size_t kIfd = kTiff + 8;
constexpr std::size_t kOrientationEntry = kIfd + 2 + 12;
constexpr std::size_t kIfdEnd = kIfd + 2 + 2 * 12;

TEST(ExifOrientation, ReadsEveryValueInBothByteOrders) {
    for (const bool big_endian : {false, true}) {
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(std::to_string(value) + (big_endian ? " MM" : " II"));
            EXPECT_EQ(Read(ExifPayload(value, big_endian)), static_cast<Orientation>(value));
        }
    }
}

TEST(ExifOrientation, DamagedOrHostilePayloadsReadAsUpright) {
    // Each case changes one thing in a little-endian payload saying 6 (so Upright is never the sound answer).
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"value 0", kOrientationEntry + 8, {0, 0}},
        {"value 9", kOrientationEntry + 8, {9, 0}},
        {"value 0x0106 (6 in the other byte order's high byte)", kOrientationEntry + 8, {6, 1}},
        {"type LONG", kOrientationEntry + 2, {4, 0}},
        {"count 2", kOrientationEntry + 4, {2, 0, 0, 0}},
        {"count 0x10000", kOrientationEntry + 4, {1, 0, 1, 0}},
        {"not Exif", 0, {'E', 'x', 'i', 'F'}},
        {"no zero bytes after Exif", 4, {0, 0xFF}},
        {"unknown byte order", kTiff, {'I', 'M'}},
        {"bad magic", kTiff + 2, {43, 0}},
        {"big-endian magic in a little-endian header", kTiff + 2, {0, 42}},
        {"IFD0 inside the header", kTiff + 4, {4, 0, 0, 0}},
        {"IFD0 at offset 0", kTiff + 4, {0, 0, 0, 0}},
        {"IFD0 past the end", kTiff + 4, {0, 1, 0, 0}},
        {"IFD0 at 0xFFFFFFFF", kTiff + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"more entries than fit", kIfd, {0xFF, 0xFF}},
        {"one entry more than fits", kIfd, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> payload = ExifPayload(6);
        std::copy(c.bytes.begin(), c.bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(Read(payload), Orientation::Upright);
    }
    EXPECT_EQ(exif::ReadOrientation(nullptr, 0), Orientation::Upright);
}

TEST(ExifOrientation, ACutPayloadReadsAsUprightUntilIfd0IsWhole) {
    for (const bool big_endian : {false, true}) {
        const std::vector<std::uint8_t> whole = ExifPayload(8, big_endian);
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(std::to_string(length) + (big_endian ? " MM" : " II"));
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(Read(cut), length < kIfdEnd ? Orientation::Upright : Orientation::Rotate270Clockwise);
        }
    }
}

TEST(ExifOrientation, OnlyIfd0CountsAndItsFirstOrientation) {
    // IFD0 without an Orientation, its next-IFD link to an IFD1 (the thumbnail's) that has one.
    std::vector<std::uint8_t> payload = ExifPayload(3);
    payload[kOrientationEntry] = 0x13;  // tag 0x0113, not Orientation
    payload[kIfdEnd] = static_cast<std::uint8_t>(payload.size() - kTiff);
    const std::vector<std::uint8_t> ifd1 = {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    payload.insert(payload.end(), ifd1.begin(), ifd1.end());
    EXPECT_EQ(Read(payload), Orientation::Upright);

    // Two Orientation entries: the first one is the photo's.
    std::vector<std::uint8_t> twice = ExifPayload(3);
    twice[kIfd + 2] = 0x12;
    twice[kIfd + 3] = 0x01;
    twice[kIfd + 4] = 3;
    twice[kIfd + 5] = 0;
    twice[kIfd + 6] = 1;
    twice[kIfd + 10] = 5;
    twice[kIfd + 11] = 0;
    EXPECT_EQ(Read(twice), Orientation::Transpose);
}

}  // namespace
