// The Image page's picture logic: fitting, converting and the pan window.
#include "imaging/handheld_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/handheld_conversion.h"
#include "native/imaging/raster_fixture.h"

namespace {

using imaging_test::MakePatternRaster;
using imaging_test::PixelAt;
using Axis = CHandheldPicture::PanAxis;

// One source size with the results it must give. In the panning rows the limit is the converted
// long side less 160, so 214 wide gives 54 and 230 high gives 70. The square has no pan axis, so
// its limit is 0 although its sides are 161.
struct PanCase {
    int width, height;
    Axis axis;
    int converted_width, converted_height, limit;
};

TEST(HandheldPicture, PansAlongTheConvertedPicturesLongSide) {
    for (const PanCase& c :
         {PanCase{640, 480, Axis::Horizontal, 214, 161, 54}, PanCase{480, 640, Axis::Vertical, 161, 214, 54},
          PanCase{300, 300, Axis::None, 161, 161, 0}, PanCase{201, 150, Axis::Horizontal, 215, 161, 55},
          // The colour pictures are 247 x 161 and 161 x 231; fitted again, the converted ones lose a column or a row.
          PanCase{200, 130, Axis::Horizontal, 246, 161, 86}, PanCase{100, 144, Axis::Vertical, 161, 230, 70}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CRasterImage source;
        MakePatternRaster(source, c.width, c.height);
        CHandheldPicture picture;
        ASSERT_TRUE(picture.SetPicture(&source));
        // GetSource returns the caller's own pointer. The raster is declared before the picture,
        // so it is destroyed after it.
        EXPECT_EQ(picture.GetSource(), &source);
        EXPECT_EQ(picture.GetPanAxis(), c.axis);
        EXPECT_EQ(picture.GetConvertedPicture().GetWidth(), c.converted_width);
        EXPECT_EQ(picture.GetConvertedPicture().GetHeight(), c.converted_height);
        EXPECT_EQ(picture.GetPanLimit(), c.limit);
        EXPECT_EQ(picture.GetPanX(), 0);
        EXPECT_EQ(picture.GetPanY(), 0);
        // The window never leaves the converted picture.
        EXPECT_EQ(picture.SetPanPosition(100000), c.limit);
        // The bound is an inequality because the horizontal offset can stop one column short: at
        // 215 wide the limit is 55, but GetPanX gives 54. On the axis that does not pan the offset
        // stays 0.
        EXPECT_LE(picture.GetPanX() + handheld::kWindowSide, c.converted_width);
        EXPECT_LE(picture.GetPanY() + handheld::kWindowSide, c.converted_height);
        // A negative position is clamped to the start, just as one past the end is clamped to the
        // limit.
        EXPECT_EQ(picture.SetPanPosition(-3), 0);
        EXPECT_EQ(picture.GetPanX(), 0);
        EXPECT_EQ(picture.GetPanY(), 0);
    }
}

TEST(HandheldPicture, HorizontalPanIsRoundedDownToEven) {
    CRasterImage source;
    MakePatternRaster(source, 201, 150);
    CHandheldPicture picture;
    ASSERT_TRUE(picture.SetPicture(&source));
    // A width of 215 gives an odd limit, 55, so the clamped end of the range is covered as well as
    // positions inside it.
    for (const auto& [position, pan_x] : {std::pair{55, 54}, std::pair{54, 54}, std::pair{53, 52}, std::pair{1, 0}}) {
        // The position comes back exactly as given. The rounding shows only in GetPanX, so 53 is
        // returned as 53 while the window starts at column 52.
        EXPECT_EQ(picture.SetPanPosition(position), position);
        EXPECT_EQ(picture.GetPanX(), pan_x) << position;
        EXPECT_EQ(picture.GetPanY(), 0);
    }
}

TEST(HandheldPicture, VerticalPanKeepsOddRows) {
    CRasterImage source;
    MakePatternRaster(source, 480, 640);
    CHandheldPicture picture;
    ASSERT_TRUE(picture.SetPicture(&source));
    picture.SetPanPosition(33);
    EXPECT_EQ(picture.GetPanY(), 33);
    EXPECT_EQ(picture.GetPanX(), 0);
}

TEST(HandheldPicture, PictureThatHoldsNothingIsRefusedAndThePanReset) {
    CRasterImage source;
    MakePatternRaster(source, 640, 480);
    CHandheldPicture picture;
    ASSERT_TRUE(picture.SetPicture(&source));
    picture.SetPanPosition(40);
    // 40 is even and below the limit of 54, so it is neither rounded nor clamped. The zero
    // expected after the refusal must then come from a reset.
    ASSERT_EQ(picture.GetPanX(), 40);

    EXPECT_FALSE(picture.SetPicture(nullptr));
    EXPECT_EQ(picture.GetPanX(), 0);
    EXPECT_EQ(picture.GetPanY(), 0);

    picture.SetPanPosition(40);
    // Unlike the null case, this is a real raster object on which Create was never called.
    CRasterImage empty;
    EXPECT_FALSE(picture.SetPicture(&empty));
    EXPECT_EQ(picture.GetPanX(), 0);
    EXPECT_EQ(picture.GetPanY(), 0);
}

TEST(HandheldPicture, PictureTooLongToFitIsRefusedWithNothingLeftToRead) {
    CRasterImage first;
    MakePatternRaster(first, 640, 480);
    CRasterImage too_long;
    // The raster itself can be created. Scaling its 100 rows to 161, as for the other landscapes,
    // would need about 48300 columns.
    ASSERT_TRUE(too_long.Create(30000, 100, 32));
    CHandheldPicture picture;
    // A good picture is loaded first, so the checks below show that a refusal also discards the
    // earlier result.
    ASSERT_TRUE(picture.SetPicture(&first));
    EXPECT_FALSE(picture.SetPicture(&too_long));
    EXPECT_FALSE(picture.GetConvertedPicture().IsValid());
    EXPECT_EQ(picture.GetPanLimit(), 0);
    EXPECT_EQ(picture.GetPanX(), 0);
    EXPECT_EQ(picture.GetPanY(), 0);
}

TEST(HandheldPicture, SecondPictureResetsThePanAndUsesTheCurrentSettings) {
    CRasterImage landscape, portrait;
    MakePatternRaster(landscape, 640, 480);
    MakePatternRaster(portrait, 480, 640);
    CHandheldPicture picture;
    ASSERT_TRUE(picture.SetPicture(&landscape));
    // This is the landscape's full limit, on the horizontal axis. The portrait pans vertically, so
    // a stale offset would show up in GetPanX.
    picture.SetPanPosition(54);
    picture.settings = {60, 200, 1};
    ASSERT_TRUE(picture.SetPicture(&portrait));
    EXPECT_EQ(picture.GetPanX(), 0);
    EXPECT_EQ(picture.GetPanY(), 0);
    EXPECT_EQ(picture.GetPanAxis(), Axis::Vertical);
    // A non-zero third setting selects sixteen levels, which take 4 bits. With zero the depth is
    // 2.
    EXPECT_EQ(picture.GetDepth(), 4);

    // Both working pictures are the portrait's: the colour one resampled from it, the grey one converted from
    // that with the settings in force.
    CRasterImage colour;
    ASSERT_TRUE(colour.Create(161, 214, 32));
    handheld::Resample(portrait, colour);
    // The length is 161 pixels of 4 bytes times 214 rows, so the fourth byte of each pixel is
    // compared too.
    EXPECT_EQ(std::memcmp(picture.GetColourPicture().GetBits(), colour.GetBits(), 161 * 4 * 214), 0);
    CRasterImage converted;
    ASSERT_TRUE(handheld::Convert(colour, converted, 60, 200, true));
    EXPECT_EQ(std::memcmp(picture.GetConvertedPicture().GetBits(), converted.GetBits(), 161 * 4 * 214), 0);
}

TEST(HandheldPicture, ConversionUsesTheLowEightBitsOfTheSettings) {
    CRasterImage source;
    MakePatternRaster(source, 640, 480);
    CHandheldPicture plain, wide;
    plain.settings = {90, 140, 0};
    // 90 + 256 is 346 and 140 - 512 is -372. Their low eight bits are 90 and 140 again, so both
    // pictures must convert alike.
    wide.settings = {90 + 256, 140 - 512, 0};
    ASSERT_TRUE(plain.SetPicture(&source));
    ASSERT_TRUE(wide.SetPicture(&source));
    EXPECT_EQ(plain.GetDepth(), 2);
    EXPECT_EQ(std::memcmp(plain.GetConvertedPicture().GetBits(), wide.GetConvertedPicture().GetBits(), 214 * 4 * 161),
              0);

    // A new setting reconverts from the colour picture.
    plain.settings.sixteen_levels = 1;
    // Convert is called without a new SetPicture. The other picture keeps its earlier output and
    // serves as the reference for the old setting.
    ASSERT_TRUE(plain.Convert());
    EXPECT_NE(std::memcmp(plain.GetConvertedPicture().GetBits(), wide.GetConvertedPicture().GetBits(), 214 * 4 * 161),
              0);
    // With sixteen levels the grey value's low four bits are zero, which is checked on the top
    // left pixel.
    EXPECT_EQ(PixelAt(plain.GetConvertedPicture(), 0, 0)[0] % 16, 0);
}

}  // namespace
