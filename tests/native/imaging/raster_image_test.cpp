// The raster's stride, header, colour table and lifecycle.
#include "imaging/raster_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::int32_t Little32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

TEST(RasterImage, StrideIsPaddedToWholeWords) {
    struct Case {
        std::int16_t width, depth;
        std::uint32_t stride;
    };
    for (const Case& c : {Case{161, 32, 644}, Case{160, 4, 80}, Case{3, 8, 4}, Case{1, 1, 4}, Case{33, 1, 8}}) {
        CRasterImage raster;
        ASSERT_TRUE(raster.Create(c.width, 7, c.depth));
        EXPECT_EQ(raster.GetStride(), c.stride) << c.width << " x " << c.depth;
        EXPECT_EQ(raster.GetBitCount(), static_cast<std::uint16_t>(c.depth));
    }
}

TEST(RasterImage, HeaderDescribesATopDownBitmap) {
    CRasterImage raster;
    ASSERT_TRUE(raster.Create(286, 161, 32));
    const std::uint8_t* header = raster.GetHeader();
    EXPECT_EQ(Little32(header + 0), 40);
    EXPECT_EQ(Little32(header + 4), 286);
    EXPECT_EQ(Little32(header + 8), -161);
    EXPECT_EQ(header[12] | header[13] << 8, 1);
    EXPECT_EQ(header[14] | header[15] << 8, 32);
    for (int offset = 16; offset < 40; ++offset)
        EXPECT_EQ(header[offset], 0) << offset;
}

TEST(RasterImage, ColourTableDescendsFromWhite) {
    CRasterImage raster;
    ASSERT_TRUE(raster.Create(160, 160, 4));
    const std::uint8_t* table = raster.GetHeader() + 40;
    for (int i = 0; i < 16; ++i) {
        const int grey = 255 - 16 * i;
        EXPECT_EQ(table[4 * i], grey);
        EXPECT_EQ(table[4 * i + 1], grey);
        EXPECT_EQ(table[4 * i + 2], grey);
        EXPECT_EQ(table[4 * i + 3], 0);
    }
    // GDI has no 2-bit bitmap sections, so on Windows this Create fails after the header is made; the table is
    // the header's either way.
    CRasterImage two_bit;
    two_bit.Create(8, 8, 2);
    ASSERT_NE(two_bit.GetHeader(), nullptr);
    const std::uint8_t* small = two_bit.GetHeader() + 40;
    EXPECT_EQ(small[0], 255);
    EXPECT_EQ(small[4], 191);
    EXPECT_EQ(small[8], 127);
    EXPECT_EQ(small[12], 63);
}

TEST(RasterImage, PixelsAreWritableRowByRow) {
    CRasterImage raster;
    ASSERT_TRUE(raster.Create(3, 2, 32));
    ASSERT_TRUE(raster.IsValid());
    ASSERT_NE(raster.GetBitmap(), nullptr);
    std::memset(raster.GetBits(), 0xAB, raster.GetStride() * 2);
    raster.Clear();
    for (std::uint32_t i = 0; i < raster.GetStride() * 2; ++i)
        ASSERT_EQ(raster.GetBits()[i], 0);
}

TEST(RasterImage, RefusesSidesThatAreNotPositive) {
    CRasterImage raster;
    EXPECT_FALSE(raster.Create(0, 10, 32));
    EXPECT_FALSE(raster.Create(10, -1, 32));
    // 40000 arrives as a negative 16-bit height; it must not turn into a bottom-up bitmap.
    EXPECT_FALSE(raster.Create(10, static_cast<std::int16_t>(40000), 32));
    EXPECT_FALSE(raster.IsValid());
    EXPECT_EQ(raster.GetBitmap(), nullptr);
}

TEST(RasterImage, ReleaseIsHarmlessTwice) {
    CRasterImage raster;
    ASSERT_TRUE(raster.Create(10, 10, 32));
    raster.Release();
    raster.Release();
    EXPECT_FALSE(raster.IsValid());
    EXPECT_EQ(raster.GetBitmap(), nullptr);
    EXPECT_EQ(raster.GetHeader(), nullptr);
    EXPECT_TRUE(raster.Create(5, 5, 32));
}

TEST(RasterImage, CreateOnAHeldPictureReleasesItFirst) {
    // The first picture's bitmap must be given back (the sanitizer build's leak check sees it otherwise), and the
    // raster then describes the second picture alone.
    CRasterImage raster;
    ASSERT_TRUE(raster.Create(64, 48, 32));
    std::memset(raster.GetBits(), 0xCD, raster.GetStride() * 48);
    ASSERT_TRUE(raster.Create(9, 5, 4));
    EXPECT_EQ(raster.GetWidth(), 9);
    EXPECT_EQ(raster.GetHeight(), 5);
    EXPECT_EQ(raster.GetStride(), 8u);
    EXPECT_EQ(raster.GetBitCount(), 4);
    EXPECT_EQ(Little32(raster.GetHeader() + 8), -5);
    raster.Clear();
    for (std::uint32_t i = 0; i < raster.GetStride() * 5; ++i)
        ASSERT_EQ(raster.GetBits()[i], 0);
}

}  // namespace
