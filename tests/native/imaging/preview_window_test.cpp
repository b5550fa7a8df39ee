// The window as the screen shows it: the handheld's own greys, read back from the packed file bits, and whole
// blocks of scale x scale pixels.
#include "imaging/preview_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "imaging/handheld_conversion.h"
#include "native/imaging/raster_fixture.h"

namespace {

using imaging_test::MakeRaster;
using imaging_test::PixelAt;

// A converted picture with every value from 0 to 255 (and values past the top, as the dither's carry leaves none
// after ClampLevels), wider than the window so the pan matters.
void MakeConverted(CRasterImage& converted) {
    // At 200 x 161 a 160-pixel window can move 40 columns across and one row down. All four bytes
    // hold the same value, so the grey does not depend on which one is read.
    MakeRaster(converted, 200, 161, [](int x, int y, std::uint8_t* p) {
        const auto value = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
        p[0] = p[1] = p[2] = p[3] = value;
    });
}

TEST(PreviewWindowTest, TheGreysAreTheLevelsTheHandheldFileHolds) {
    CRasterImage converted;
    MakeConverted(converted);
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16 levels" : "4 levels");
        const std::int16_t depth = sixteen ? image_file::kDepth16Levels : image_file::kDepth4Levels;
        std::vector<std::uint8_t> packed(image_file::PixelDataSize(depth));
        // The same pan (30, 0) goes to PackWindow and DrawWindow, so bit field and screen pixel
        // come from the same source pixel.
        ASSERT_TRUE(PackWindow(converted, 30, 0, depth, packed.data(), packed.size()));
        CRasterImage shown;
        ASSERT_TRUE(handheld::DrawWindow(converted, 30, 0, 1, handheld::WindowColours::HandheldGreys, sixteen, shown));
        const int top = (1 << depth) - 1;
        // The levels are spread evenly from 255 to 0: depth 2 gives top 3 and step 85, depth 4
        // gives top 15 and step 17.
        const int step = 255 / top;
        std::vector<int> greys_seen(256, 0);
        for (int y = 0; y < handheld::kWindowSide; ++y) {
            for (int x = 0; x < handheld::kWindowSide; ++x) {
                const int per_byte = 8 / depth;
                const std::uint8_t byte = packed[static_cast<std::size_t>(y) * image_file::RowBytes(depth) +
                                                 static_cast<std::size_t>(x / per_byte)];
                // The leftmost pixel sits in the highest bits. At depth 2, x = 5 is the second
                // pixel of byte 1, so the shift is (4 - 1 - 1) * 2 = 4. The shift binds tighter
                // than the mask.
                const int level = byte >> ((per_byte - 1 - x % per_byte) * depth) & top;  // 0 is white
                const std::uint8_t* pixel = PixelAt(shown, x, y);
                ASSERT_EQ(pixel[0], 255 - step * level) << x << ", " << y;
                ASSERT_EQ(pixel[1], pixel[0]);
                ASSERT_EQ(pixel[2], pixel[0]);
                greys_seen[pixel[0]] = 1;
            }
        }
        int count = 0;
        for (int seen : greys_seen)
            count += seen;
        // Every level must turn up, white and black included, so a picture drawn in one flat grey
        // cannot pass.
        EXPECT_EQ(count, top + 1);
        EXPECT_EQ(greys_seen[255], 1);
        EXPECT_EQ(greys_seen[0], 1);
    }
    // Values on either side of a level's edge: with 4 levels 192 is the lowest that shows white
    // and 191 falls to 255 - 85 = 170. With 16 levels, 16 shows as the darkest grey above black.
    EXPECT_EQ(handheld::ShownGrey(192, false), 255);
    EXPECT_EQ(handheld::ShownGrey(191, false), 170);
    EXPECT_EQ(handheld::ShownGrey(255, true), 255);
    EXPECT_EQ(handheld::ShownGrey(16, true), 17);
}

TEST(PreviewWindowTest, EachPixelBecomesAWholeBlockAtTheScale) {
    CRasterImage colour;
    // Inside the window x and y stay below 256, so the first two bytes identify each pixel and a
    // shifted copy shows up. The constant 7 checks that the fourth byte is carried along.
    MakeRaster(colour, 161, 300, [](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(x ^ y);
        p[3] = 7;
    });
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        CRasterImage shown;
        ASSERT_TRUE(handheld::DrawWindow(colour, 1, 40, scale, handheld::WindowColours::AsStored, false, shown));
        ASSERT_EQ(shown.GetWidth(), 160 * scale);
        ASSERT_EQ(shown.GetHeight(), 160 * scale);
        // Integer division maps a block back to its source: at scale 3, columns 477 to 479 all
        // show 1 + 159 = 160, the picture's last column.
        for (int y = 0; y < 160 * scale; ++y)
            for (int x = 0; x < 160 * scale; ++x)
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(PixelAt(shown, x, y)[i], PixelAt(colour, 1 + x / scale, 40 + y / scale)[i])
                        << x << ", " << y;
    }
}

TEST(PreviewWindowTest, AWindowOutsideThePictureDrawsNothing) {
    CRasterImage colour;
    MakeRaster(colour, 161, 200, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 1; });
    CRasterImage shown;
    // The furthest pan that fits 161 x 200 is (1, 40). Pan 2 would need 162 columns and pan 41
    // would need 201 rows; a scale of 0 is refused as well.
    EXPECT_FALSE(handheld::DrawWindow(colour, 2, 0, 1, handheld::WindowColours::AsStored, false, shown));
    EXPECT_FALSE(handheld::DrawWindow(colour, 0, 41, 1, handheld::WindowColours::AsStored, false, shown));
    EXPECT_FALSE(handheld::DrawWindow(colour, 0, 0, 0, handheld::WindowColours::AsStored, false, shown));
    EXPECT_FALSE(shown.IsValid());
    // A raster that was never created has no pixels to show, so even pan (0, 0) is refused.
    CRasterImage empty;
    EXPECT_FALSE(handheld::DrawWindow(empty, 0, 0, 1, handheld::WindowColours::AsStored, false, shown));
}

}  // namespace
