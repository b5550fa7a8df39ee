// The whole photo on the handheld: its size, where it sits, and the white bars around it.
#include "imaging/whole_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/handheld_picture.h"
#include "native/imaging/raster_fixture.h"

namespace {

using imaging_test::MakeRaster;
using imaging_test::PixelAt;

TEST(WholeSize, LongSideIs160AndTheShortSideItsExactShare) {
    struct Case {
        int width, height, whole_width, whole_height;
    };
    for (const Case& c : {Case{640, 480, 160, 120}, Case{480, 640, 120, 160}, Case{161, 161, 160, 160},
                          Case{1, 1, 160, 160}, Case{3, 7, 68, 160}, Case{5, 3, 160, 96},
                          // Below one pixel the short side stays 1.
                          Case{200, 1, 160, 1}, Case{1, 32767, 1, 160},
                          // 160 * 32766 / 32767 is 159.995...: floating point would round it up to 160.
                          Case{32767, 32766, 160, 159}}) {
        const handheld::FittedSize size = handheld::WholeSize(c.width, c.height);
        EXPECT_EQ(size.width, c.whole_width) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.whole_height) << c.width << " x " << c.height;
    }
    const handheld::Placement at = handheld::PlaceWhole(68, 160);
    EXPECT_EQ(at.x, 46);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(handheld::PlaceWhole(160, 1).y, 79);
}

// A photo of source_width x source_height cells in a checkerboard of black and grey 160, with the columns and
// rows of the whole picture where each source column and row starts, worked out by hand from the nearest
// sampling (floor(i * (float)(source / target))).
struct Shape {
    const char* name;
    int source_width, source_height;
    int width, height, x, y;  // the whole picture and its place in the window
    std::vector<int> column_starts, row_starts;
};

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        // Steps 5/160 and 3/96 are exact in single precision.
        {"landscape 5 x 3", 5, 3, 160, 96, 0, 32, {0, 32, 64, 96, 128}, {0, 32, 64}},
        // 3/68 and 7/160 are not; the starts are the first i whose i * step reaches the next whole number.
        {"portrait 3 x 7", 3, 7, 68, 160, 46, 0, {0, 23, 46}, {0, 23, 46, 69, 92, 115, 138}},
        {"square 3 x 3", 3, 3, 160, 160, 0, 0, {0, 54, 107}, {0, 54, 107}},
        {"one pixel", 1, 1, 160, 160, 0, 0, {0}, {0}},
        // A single row: too small to dither, 160 columns of 200.
        {"one row", 200, 1, 160, 1, 0, 79, {}, {0}},
    };
    return shapes;
}

bool IsBlack(int x, int y) {
    return (x + y) % 2 == 0;
}

// The source cell a whole-picture index falls in, by the hand-made starts (none: every source index is its own
// start at 1.25 per index, the one-row case).
int CellOf(const std::vector<int>& starts, int i) {
    if (starts.empty())
        return (i * 5) / 4;
    int cell = 0;
    while (cell + 1 < static_cast<int>(starts.size()) && starts[cell + 1] <= i)
        ++cell;
    return cell;
}

void MakeChecker(CRasterImage& photo, const Shape& shape) {
    MakeRaster(photo, shape.source_width, shape.source_height, [](int x, int y, std::uint8_t* p) {
        p[0] = p[1] = p[2] = IsBlack(x, y) ? 0 : 160;
        p[3] = 255;
    });
}

void Convert(CHandheldPicture& picture, const CRasterImage& photo, int contrast, int brightness, bool sixteen) {
    picture.SetFit(handheld::Fit::Whole);
    picture.settings.contrast = contrast;
    picture.settings.brightness = brightness;
    picture.settings.sixteen_levels = sixteen ? 1 : 0;
    ASSERT_TRUE(picture.SetPicture(&photo));
    const CRasterImage& converted = picture.GetConvertedPicture();
    ASSERT_EQ(converted.GetWidth(), 160);
    ASSERT_EQ(converted.GetHeight(), 160);
    EXPECT_EQ(picture.GetPanAxis(), CHandheldPicture::PanAxis::None);
    EXPECT_EQ(picture.GetPanLimit(), 0);
}

bool InPicture(const Shape& shape, int x, int y) {
    return x >= shape.x && x < shape.x + shape.width && y >= shape.y && y < shape.y + shape.height;
}

TEST(WholePicture, PlacesEverySampledCellOnWhite) {
    // Contrast 255 keeps black at 0 and lifts grey 160 to 192, both whole levels of 4 and of 16: no error is left
    // to diffuse, so every pixel's level is its cell's.
    for (const Shape& shape : Shapes()) {
        for (const bool sixteen : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (sixteen ? ", 16 levels" : ", 4 levels"));
            CRasterImage photo;
            MakeChecker(photo, shape);
            CHandheldPicture picture;
            Convert(picture, photo, 255, 127, sixteen);
            EXPECT_EQ(picture.GetColourPicture().GetWidth(), shape.width);
            EXPECT_EQ(picture.GetColourPicture().GetHeight(), shape.height);
            const CRasterImage& converted = picture.GetConvertedPicture();
            for (int y = 0; y < 160; ++y) {
                for (int x = 0; x < 160; ++x) {
                    const std::uint8_t* p = PixelAt(converted, x, y);
                    std::uint8_t expected = 255;
                    if (InPicture(shape, x, y))
                        expected =
                            IsBlack(CellOf(shape.column_starts, x - shape.x), CellOf(shape.row_starts, y - shape.y))
                                ? 0
                                : 192;
                    ASSERT_EQ(p[0], expected) << x << ", " << y;
                    ASSERT_TRUE(p[1] == p[0] && p[2] == p[0] && p[3] == p[0]) << x << ", " << y;
                }
            }
        }
    }
}

TEST(WholePicture, BarsStayWhiteWhateverTheContrastAndBrightness) {
    // What the picture itself becomes: contrast 0 makes every value 127, which brightness 0 takes to black and
    // brightness 255 to white; the others mix levels.
    enum class Inside { Black, White, Mixed };
    struct Setting {
        int contrast, brightness;
        Inside inside;
    };
    const Setting settings[] = {{0, 0, Inside::Black},
                                {0, 255, Inside::White},
                                {255, 0, Inside::Mixed},
                                {255, 255, Inside::Mixed},
                                {127, 127, Inside::Mixed}};
    for (const Shape& shape : Shapes()) {
        for (const bool sixteen : {false, true}) {
            for (const Setting& setting : settings) {
                SCOPED_TRACE(std::string(shape.name) + (sixteen ? ", 16 levels" : ", 4 levels") + ", contrast " +
                             std::to_string(setting.contrast) + ", brightness " + std::to_string(setting.brightness));
                CRasterImage photo;
                MakeChecker(photo, shape);
                CHandheldPicture picture;
                Convert(picture, photo, setting.contrast, setting.brightness, sixteen);
                const CRasterImage& converted = picture.GetConvertedPicture();
                const int shift = sixteen ? 4 : 6;
                const int top = sixteen ? 15 : 3;
                for (int y = 0; y < 160; ++y) {
                    for (int x = 0; x < 160; ++x) {
                        const int value = PixelAt(converted, x, y)[0];
                        if (!InPicture(shape, x, y)) {
                            ASSERT_EQ(value, 255) << x << ", " << y;
                        } else if (setting.inside == Inside::Black) {
                            ASSERT_EQ(value, 0) << x << ", " << y;
                        } else if (setting.inside == Inside::White) {
                            ASSERT_EQ(value >> shift, top) << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(WholePicture, IsRefusedLargerThanTheWindow) {
    CRasterImage colour;
    imaging_test::MakeFlatRaster(colour, 161, 10, 0, 0, 0);
    CRasterImage converted;
    EXPECT_FALSE(handheld::ConvertWhole(colour, converted, 127, 127, false));
    CRasterImage empty;
    EXPECT_FALSE(handheld::ConvertWhole(empty, converted, 127, 127, false));
}

}  // namespace
