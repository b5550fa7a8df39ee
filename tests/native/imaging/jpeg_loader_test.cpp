// LoadJpeg against files made on the spot: pixels as libjpeg itself decodes them, and every failure with the
// library's own message texts.
#include "imaging/jpeg_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/raster_image.h"
#include "native/imaging/raster_fixture.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using imaging_test::PixelAt;
using testing_support::EncodeJpeg;
using testing_support::MessageRecorder;
using testing_support::ShownMessage;
using testing_support::TempFolder;

constexpr const char* kCaption = "JPEG Library Error";

// What the library gives for these bytes with every parameter at its default: the pixels LoadJpeg must copy.
struct PlainDecode {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> samples;  // rows of width x components bytes
};

PlainDecode DecodeInMemory(const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    PlainDecode out;
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.components);
    out.samples.resize(row_bytes * static_cast<std::size_t>(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.samples.data() + row_bytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Writes bytes to a fresh file, opens it for reading and runs LoadJpeg on it.
class LoadJpegTest : public ::testing::Test {
  protected:
    bool Load(const std::vector<std::uint8_t>& bytes) {
        const std::string path = folder_.File("photo.jpg");
        testing_support::WriteBytes(path, bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        EXPECT_TRUE(file.IsOpen()) << path;
        if (!file.IsOpen())
            return false;
        return LoadJpeg(file.Get(), raster_);
    }

    void ExpectMessages(const std::vector<std::string>& texts) const {
        ASSERT_EQ(recorder_.messages.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(recorder_.messages[i].text, texts[i]) << i;
            EXPECT_EQ(recorder_.messages[i].caption, kCaption) << i;
        }
    }

    // Every pixel of rows [0, rows) of raster_ against the plain decode, colour bytes in blue, green, red order.
    void ExpectPixelsOf(const PlainDecode& plain, int rows) const {
        ASSERT_EQ(raster_.GetWidth(), plain.width);
        ASSERT_EQ(raster_.GetHeight(), plain.height);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                const std::uint8_t* in =
                    plain.samples.data() + (static_cast<std::size_t>(y) * plain.width + x) * plain.components;
                const std::uint8_t* out = PixelAt(raster_, x, y);
                const int red = in[0];
                const int green = plain.components == 3 ? in[1] : in[0];
                const int blue = plain.components == 3 ? in[2] : in[0];
                ASSERT_EQ(out[0], blue) << x << ", " << y;
                ASSERT_EQ(out[1], green) << x << ", " << y;
                ASSERT_EQ(out[2], red) << x << ", " << y;
            }
        }
    }

    // Every pixel of raster_ against the plain decode of the stored picture turned upright as the EXIF
    // Orientation value says: upright pixel (u, v) shows stored pixel stored(u, v).
    template <typename Map>
    void ExpectUprightPixelsOf(const PlainDecode& plain, bool swapped, Map stored) const {
        ASSERT_EQ(raster_.GetWidth(), swapped ? plain.height : plain.width);
        ASSERT_EQ(raster_.GetHeight(), swapped ? plain.width : plain.height);
        for (int v = 0; v < raster_.GetHeight(); ++v) {
            for (int u = 0; u < raster_.GetWidth(); ++u) {
                const auto [x, y] = stored(u, v);
                const std::uint8_t* in =
                    plain.samples.data() + (static_cast<std::size_t>(y) * plain.width + x) * plain.components;
                const std::uint8_t* out = PixelAt(raster_, u, v);
                ASSERT_EQ(out[0], in[2]) << u << ", " << v;
                ASSERT_EQ(out[1], in[1]) << u << ", " << v;
                ASSERT_EQ(out[2], in[0]) << u << ", " << v;
            }
        }
    }

    TempFolder folder_;
    MessageRecorder recorder_;
    CRasterImage raster_;
};

std::vector<std::uint8_t> ColourPattern(int width, int height, int quality = 90) {
    return EncodeJpeg(
        width, height, 3,
        [](int x, int y, std::uint8_t* out) {
            out[0] = static_cast<std::uint8_t>(x * 5 + y);
            out[1] = static_cast<std::uint8_t>(y * 3);
            out[2] = static_cast<std::uint8_t>((x ^ y) * 9);
        },
        quality);
}

TEST_F(LoadJpegTest, ColourPixelsComeOutBlueGreenRedAtFullSize) {
    for (const auto& [width, height] : {std::pair{33, 17}, std::pair{17, 33}, std::pair{1, 1}, std::pair{640, 8}}) {
        const std::vector<std::uint8_t> bytes = ColourPattern(width, height);
        raster_.Release();
        ASSERT_TRUE(Load(bytes)) << width << " x " << height;
        EXPECT_EQ(raster_.GetStride(), 4u * static_cast<std::uint32_t>(width));
        ExpectPixelsOf(DecodeInMemory(bytes), height);
    }
    ExpectMessages({});
}

TEST_F(LoadJpegTest, RedLandsInTheThirdByte) {
    const std::vector<std::uint8_t> bytes = testing_support::EncodeFlatJpeg(16, 16, 255, 0, 0, 100);
    ASSERT_TRUE(Load(bytes));
    // Through YCbCr pure red comes back as 254, 0, 0 from this library; what matters is where it lands.
    const std::uint8_t* first = PixelAt(raster_, 0, 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 0);
    EXPECT_GE(first[2], 250);
    ExpectPixelsOf(DecodeInMemory(bytes), 16);
}

TEST_F(LoadJpegTest, GreyFileFillsAllThreeColourBytes) {
    const std::vector<std::uint8_t> bytes = EncodeJpeg(
        37, 23, 1, [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>(x * 7 + y * 3); });
    ASSERT_TRUE(Load(bytes));
    const PlainDecode plain = DecodeInMemory(bytes);
    ASSERT_EQ(plain.components, 1);
    ExpectPixelsOf(plain, plain.height);
    ExpectMessages({});
}

TEST_F(LoadJpegTest, SkipsMarkersLongerThanTheInputBuffer) {
    // An application segment of 20000 bytes right after the start marker: the library skips it unread, across
    // several refills of the 4096-byte buffer.
    const std::vector<std::uint8_t> plain_bytes = ColourPattern(24, 24);
    constexpr std::size_t kSegment = 20000;
    std::vector<std::uint8_t> bytes(2 + 2 + kSegment + plain_bytes.size() - 2, 0xFF);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    bytes[3] = 0xE5;
    bytes[4] = static_cast<std::uint8_t>(kSegment >> 8);
    bytes[5] = static_cast<std::uint8_t>(kSegment & 0xFF);
    std::copy(plain_bytes.begin() + 2, plain_bytes.end(), bytes.begin() + 4 + kSegment);
    ASSERT_TRUE(Load(bytes));
    ExpectPixelsOf(DecodeInMemory(plain_bytes), 24);
    ExpectMessages({});
}

TEST_F(LoadJpegTest, TurnsThePhotoUprightByItsExifOrientation) {
    // Each value's transform as the EXIF standard defines it, by where upright pixel (u, v) comes from in the
    // stored W x H picture. Where the sides are swapped, 37 x 150 is three batches of stored rows, the last one
    // short, put in tiles and blocks with stored columns and rows left over past the last whole ones; a single
    // column or row has nothing but those.
    for (const auto& [width, height] : {std::pair{37, 150}, std::pair{1, 70}, std::pair{70, 1}}) {
        const std::vector<std::uint8_t> bytes = ColourPattern(width, height, 100);
        const PlainDecode plain = DecodeInMemory(bytes);
        const int w = plain.width - 1;
        const int h = plain.height - 1;
        for (const bool big_endian : {false, true}) {
            for (int value = 1; value <= 8; ++value) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(value) +
                             (big_endian ? " MM" : " II"));
                raster_.Release();
                ASSERT_TRUE(Load(testing_support::WithOrientation(bytes, value, big_endian)));
                ExpectUprightPixelsOf(plain, value >= 5, [&](int u, int v) {
                    switch (value) {
                        case 2:  // mirrored left to right
                            return std::pair{w - u, v};
                        case 3:  // rotated 180 degrees
                            return std::pair{w - u, h - v};
                        case 4:  // mirrored top to bottom
                            return std::pair{u, h - v};
                        case 5:  // mirrored about the diagonal from the top left
                            return std::pair{v, u};
                        case 6:  // rotated 90 degrees clockwise
                            return std::pair{v, h - u};
                        case 7:  // mirrored about the diagonal from the top right
                            return std::pair{w - v, h - u};
                        case 8:  // rotated 270 degrees clockwise
                            return std::pair{w - v, u};
                        default:
                            return std::pair{u, v};
                    }
                });
            }
        }
    }
    ExpectMessages({});
}

TEST_F(LoadJpegTest, AnAppSegmentWithoutAReadableOrientationLeavesThePhotoAsStored) {
    using testing_support::ExifPayload;
    using testing_support::WithApp1;
    const std::vector<std::uint8_t> bytes = ColourPattern(29, 19);
    const PlainDecode plain = DecodeInMemory(bytes);
    std::vector<std::uint8_t> cut_exif = ExifPayload(6);
    cut_exif.resize(30);
    const std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 0};
    std::vector<std::uint8_t> length_one = {0xFF, 0xD8, 0xFF, 0xE1, 0, 1};
    length_one.insert(length_one.end(), bytes.begin() + 2, bytes.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool upright;  // turned by an Orientation of 6 after all
    };
    const Case cases[] = {
        {"value 9", WithApp1(bytes, ExifPayload(9)), false},
        {"IFD0 cut", WithApp1(bytes, cut_exif), false},
        {"empty segment", WithApp1(bytes, {}), false},
        {"segment shorter than the Exif header", WithApp1(bytes, {'E', 'x', 'i', 'f', 0}), false},
        {"segment length 1", length_one, false},
        {"a second Exif segment", WithApp1(WithApp1(bytes, ExifPayload(6)), ExifPayload(1)), false},
        {"another APP1 before the Exif one", WithApp1(WithApp1(bytes, ExifPayload(6)), xmp), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raster_.Release();
        ASSERT_TRUE(Load(c.bytes));
        if (c.upright)
            ExpectUprightPixelsOf(plain, true, [&](int u, int v) { return std::pair{v, plain.height - 1 - u}; });
        else
            ExpectPixelsOf(plain, plain.height);
    }
}

TEST_F(LoadJpegTest, FileThatIsNotAJpegFailsWithTheLibraryText) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    EXPECT_FALSE(Load(png));
    ExpectMessages({"Not a JPEG file: starts with 0x89 0x50"});
    EXPECT_FALSE(raster_.IsValid());
    EXPECT_EQ(raster_.GetBitmap(), nullptr);
}

TEST_F(LoadJpegTest, EmptyFileFails) {
    EXPECT_FALSE(Load({}));
    ExpectMessages({"Empty input file"});
    EXPECT_FALSE(raster_.IsValid());
}

TEST_F(LoadJpegTest, FileCutInTheImageDataWarnsOnceAndKeepsTheRowsBeforeTheCut) {
    const std::vector<std::uint8_t> whole = ColourPattern(96, 96);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    ASSERT_TRUE(Load(cut));
    // Later warnings about the missing data are counted, not shown.
    ExpectMessages({"Premature end of JPEG file"});
    // The first two rows of blocks come from data well before the cut.
    ExpectPixelsOf(DecodeInMemory(whole), 16);
}

TEST_F(LoadJpegTest, FileCutBeforeTheFrameFailsAfterTheWarning) {
    // The start marker and the 18-byte JFIF segment, then nothing.
    const std::vector<std::uint8_t> whole = ColourPattern(16, 16);
    ASSERT_EQ(whole[2], 0xFF);
    ASSERT_EQ(whole[3], 0xE0);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 20);
    EXPECT_FALSE(Load(cut));
    ExpectMessages({"Premature end of JPEG file", "JPEG datastream contains no image"});
    EXPECT_FALSE(raster_.IsValid());
}

TEST_F(LoadJpegTest, CmykFileFailsSilentlyWithTheRasterCreated) {
    const std::vector<std::uint8_t> bytes = EncodeJpeg(20, 12, 4, [](int x, int y, std::uint8_t* out) {
        out[0] = static_cast<std::uint8_t>(x);
        out[1] = static_cast<std::uint8_t>(y);
        out[2] = 40;
        out[3] = 200;
    });
    EXPECT_FALSE(Load(bytes));
    ExpectMessages({});
    ASSERT_TRUE(raster_.IsValid());
    EXPECT_EQ(raster_.GetWidth(), 20);
    EXPECT_EQ(raster_.GetHeight(), 12);
}

TEST_F(LoadJpegTest, SideAbove32767FailsSilentlyWithTheRasterEmpty) {
    for (const auto& [width, height] : {std::pair{40000, 8}, std::pair{8, 40000}, std::pair{32768, 8}}) {
        const std::vector<std::uint8_t> bytes = EncodeJpeg(
            width, height, 1, [](int, int, std::uint8_t* out) { out[0] = 128; }, 50);
        raster_.Release();
        EXPECT_FALSE(Load(bytes)) << width << " x " << height;
        EXPECT_FALSE(raster_.IsValid()) << width << " x " << height;
        EXPECT_EQ(raster_.GetBitmap(), nullptr);
    }
    ExpectMessages({});
}

TEST_F(LoadJpegTest, LargestSideLoads) {
    const std::vector<std::uint8_t> bytes = EncodeJpeg(
        32767, 2, 1, [](int x, int, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>(x); }, 50);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(raster_.GetWidth(), 32767);
    ExpectPixelsOf(DecodeInMemory(bytes), 2);
}

}  // namespace
