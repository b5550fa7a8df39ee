// The conversion steps at their worked values, and the whole chain's properties.
#include "imaging/handheld_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "native/imaging/raster_fixture.h"

namespace {

using imaging_test::MakeFlatRaster;
using imaging_test::MakePatternRaster;
using imaging_test::MakeRaster;
using imaging_test::PixelAt;
using imaging_test::SetValue;
using imaging_test::ValueAt;

// Checks each step that turns a picture into a few grey levels for the handheld, then the chain
// that Convert builds from them. A picture is fitted and resampled, turned grey, adjusted in
// contrast and then brightness, reduced to one 32-bit grey value per pixel, dithered, capped at
// 255 and spread over the four bytes again. Dither passes rounding error to neighbours on the
// right and below, so it needs whole 32-bit values and leaves the last row and column unquantised.
// Many expected values depend on single-precision rounding, so exact arithmetic would not
// reproduce them.
TEST(FitSize, ShortSideBecomes161AndTheLongSideIsTruncated) {
    struct Case {
        int width, height, fitted_width, fitted_height;
    };
    // 640 x 480 gives 640 x 161 / 480 = 214.67, cut to 214. With 200 x 161 the exact answer is
    // 200, but rounding in the scale lands just below it and 199 comes out; 161 x 231 loses a row
    // the same way, while 161 x 214 keeps its size. A picture that already has the short side of
    // 161 may therefore still shrink by one.
    for (const Case& c :
         {Case{640, 480, 214, 161}, Case{480, 640, 161, 214}, Case{1536, 1024, 241, 161}, Case{1280, 720, 286, 161},
          Case{160, 160, 161, 161}, Case{1001, 1000, 161, 161}, Case{200, 161, 199, 161}, Case{100, 144, 161, 231},
          Case{161, 231, 161, 230}, Case{161, 214, 161, 214}, Case{1, 1, 161, 161}}) {
        // The pixels are not filled in, because the fit depends on width and height alone.
        CRasterImage raster;
        ASSERT_TRUE(raster.Create(static_cast<std::int16_t>(c.width), static_cast<std::int16_t>(c.height), 32));
        const handheld::FittedSize size = handheld::FitSize(raster);
        EXPECT_EQ(size.width, c.fitted_width) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.fitted_height) << c.width << " x " << c.height;
    }
}

// Each source pixel carries its own column and row, so the target shows which one was picked.
void MakeCoordinateRaster(CRasterImage& raster, int width, int height) {
    MakeRaster(raster, width, height, [](int x, int y, std::uint8_t* p) {
        // Two bytes for each coordinate, because columns go up to 2999 here: column 2999 is
        // 0x0BB7, stored as 0xB7 and 0x0B.
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(x >> 8);
        p[2] = static_cast<std::uint8_t>(y);
        p[3] = static_cast<std::uint8_t>(y >> 8);
    });
}

int PickedColumn(const CRasterImage& raster, int x, int y) {
    const std::uint8_t* p = PixelAt(raster, x, y);
    return p[0] | p[1] << 8;
}

int PickedRow(const CRasterImage& raster, int x, int y) {
    const std::uint8_t* p = PixelAt(raster, x, y);
    return p[2] | p[3] << 8;
}

// Source index for each target index: a running sum of the single-precision step, kept in double.
std::vector<int> ReferencePicks(int source_side, int target_side) {
    // Divided in double, rounded to float and widened again; without the rounding the picks would
    // differ wherever a position should be a whole number.
    const double step = static_cast<float>(static_cast<double>(source_side) / target_side);
    std::vector<int> picks;
    double position = 0.0;
    // The step is added up instead of multiplied by the index, since the two can round differently
    // and choose another pixel.
    for (int i = 0; i < target_side; ++i, position += step)
        picks.push_back(static_cast<int>(std::floor(position)));
    return picks;
}

TEST(Resample, PicksTheFloorOfTheSinglePrecisionStep) {
    struct Case {
        int source_width, source_height, target_width, target_height;
    };
    // The sizes cover shrinking, enlarging, one of each at once and an unchanged size. In the last
    // case columns stay as they are while rows go in steps of 161 / 7 = 23.
    for (const Case& c : {Case{168, 168, 161, 161}, Case{21, 21, 161, 161}, Case{168, 21, 161, 161},
                          Case{640, 480, 214, 161}, Case{161, 214, 161, 214}, Case{3000, 161, 3000, 7}}) {
        CRasterImage source;
        MakeCoordinateRaster(source, c.source_width, c.source_height);
        CRasterImage target;
        ASSERT_TRUE(
            target.Create(static_cast<std::int16_t>(c.target_width), static_cast<std::int16_t>(c.target_height), 32));
        handheld::Resample(source, target);
        const std::vector<int> columns = ReferencePicks(c.source_width, c.target_width);
        const std::vector<int> rows = ReferencePicks(c.source_height, c.target_height);
        for (int y = 0; y < c.target_height; ++y)
            for (int x = 0; x < c.target_width; ++x) {
                ASSERT_EQ(PickedColumn(target, x, y), columns[x]) << c.source_width << " -> " << c.target_width;
                ASSERT_EQ(PickedRow(target, x, y), rows[y]) << c.source_height << " -> " << c.target_height;
            }
    }
}

TEST(Resample, SinglePrecisionStepFallsShortOfTheExactRatio) {
    // 23 x 168 / 161 is exactly 24, but the step rounded to single precision lies just below 168 / 161.
    CRasterImage source;
    // A width of 168 and a height of 21 put two ratios into one picture, and with both of them
    // index 23 should fall on a whole number.
    MakeCoordinateRaster(source, 168, 21);
    CRasterImage target;
    ASSERT_TRUE(target.Create(161, 161, 32));
    handheld::Resample(source, target);
    EXPECT_EQ(PickedColumn(target, 23, 0), 23);
    // 24 x 168 / 161 is 25.04. As index 23 gave 23, source column 24 is not picked at all.
    EXPECT_EQ(PickedColumn(target, 24, 0), 25);
    // 23 x 21 / 161 is exactly 3.
    EXPECT_EQ(PickedRow(target, 0, 23), 2);
    // The last index gives 160 x 168 / 161 = 166.96 and is cut to 166, so the picks stay inside
    // the source and its last column, 167, goes unused.
    EXPECT_EQ(PickedColumn(target, 160, 0), 166);
    EXPECT_EQ(PickedRow(target, 0, 160), 20);
}

TEST(ToGrey, WeighsBlueGreenRedWithSinglePrecisionWeights) {
    struct Case {
        std::uint8_t blue, green, red, grey;
    };
    // The weighted sum is truncated: pure green is 255 x 0.587 = 149.685 and gives 149. White must
    // still reach 255, so the three weights together may not fall short of 1.
    for (const Case& c :
         {Case{255, 255, 255, 255}, Case{0, 0, 0, 0}, Case{0, 0, 255, 76}, Case{0, 255, 0, 149}, Case{255, 0, 0, 29},
          // 3 x 0.587 + 61 x 0.299 is 20 exactly; the single-precision red weight is a little less.
          Case{0, 3, 61, 19}, Case{0, 6, 122, 39}}) {
        CRasterImage raster;
        MakeFlatRaster(raster, 3, 2, c.blue, c.green, c.red);
        handheld::ToGrey(raster);
        // The last pixel is checked in all four bytes, since ToGrey also overwrites the fourth.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PixelAt(raster, 2, 1)[i], c.grey) << +c.blue << " " << +c.green << " " << +c.red;
    }
}

TEST(ToGrey, EqualColourBytesKeepTheirValue) {
    CRasterImage raster;
    MakeRaster(raster, 256, 1, [](int x, int, std::uint8_t* p) {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x);
        // A value unlike the grey, to show that the fourth byte is replaced.
        p[3] = 77;
    });
    handheld::ToGrey(raster);
    // Multiplying by 0x01010101 repeats the value in each byte: 5 becomes 0x05050505. Weighting
    // and truncating each colour apart would lose a level for some of these greys.
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(ValueAt(raster, x, 0), 0x01010101u * static_cast<std::uint32_t>(x)) << x;
}

struct ByteCase {
    int setting, before, after;
};

// Applies step with one setting to a raster whose every byte holds before.
template <typename Step>
void ExpectEveryByte(Step step, const ByteCase& c) {
    CRasterImage raster;
    MakeRaster(raster, 2, 2, [&](int, int, std::uint8_t* p) { std::memset(p, c.before, 4); });
    step(raster, static_cast<std::uint8_t>(c.setting));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PixelAt(raster, 1, 1)[i], c.after) << "setting " << c.setting << ", value " << c.before;
}

TEST(ApplyContrast, ScalesAboutTheMidPointTruncatingTowardZero) {
    // The result is 127 + (value - 127) x setting / 128, held to 0 to 255. With 255, the value 192
    // gives 65 x 255 / 128 = 129.49, so 127 + 129 = 256 is capped at 255. Setting 128 changes
    // nothing, 0 turns everything into 127, and the default of 127 pulls white in to 254.
    for (const ByteCase& c :
         {ByteCase{127, 255, 254}, ByteCase{127, 0, 1}, ByteCase{127, 127, 127}, ByteCase{128, 0, 0},
          ByteCase{128, 255, 255}, ByteCase{128, 93, 93}, ByteCase{0, 0, 127}, ByteCase{0, 255, 127},
          ByteCase{255, 63, 0}, ByteCase{255, 64, 2}, ByteCase{255, 191, 254}, ByteCase{255, 192, 255},
          // -27 x 200 / 128 = -42.19: truncated to -42, not floored to -43.
          ByteCase{200, 100, 85}}) {
        ExpectEveryByte(handheld::ApplyContrast, c);
    }
}

TEST(ApplyBrightness, OffsetsFromTheMidPointAndClamps) {
    // The result is value + setting - 127, so 127 changes nothing. 130 on 254 would be 257 and
    // stops at 255; 100 on 20 would be -7 and stops at 0.
    for (const ByteCase& c :
         {ByteCase{0, 127, 0}, ByteCase{0, 0, 0}, ByteCase{0, 128, 1}, ByteCase{255, 127, 255}, ByteCase{255, 126, 254},
          ByteCase{127, 200, 200}, ByteCase{130, 254, 255}, ByteCase{100, 20, 0}}) {
        ExpectEveryByte(handheld::ApplyBrightness, c);
    }
}

TEST(ContrastAndBrightness, DefaultsBringWhiteTo254AndBlackTo1) {
    // The contrast step causes this loss, as 127 / 128 is a little under 1; brightness at 127 adds
    // nothing. The values after it matter further on: Dither gets white as 254, not 255.
    for (const auto& [before, after] : {std::pair{255, 254}, std::pair{0, 1}}) {
        CRasterImage raster;
        MakeRaster(raster, 1, 1, [v = before](int, int, std::uint8_t* p) { std::memset(p, v, 4); });
        handheld::ApplyContrast(raster, 127);
        handheld::ApplyBrightness(raster, 127);
        EXPECT_EQ(PixelAt(raster, 0, 0)[0], after) << before;
    }
}

// One pixel's value and column, what that pixel keeps, and what its four neighbours receive. The
// five results add up to the value.
struct ShareCase {
    std::uint32_t mask;
    std::uint32_t value;
    int x;
    std::uint32_t stored, right, below_left, below, below_right;
};

TEST(Dither, SpreadsTheErrorInItsFixedShares) {
    // The bits under the mask are the error and the rest stays in the pixel: 100 with mask 63
    // keeps 64 and passes on 36. Below-right gets what the other shares leave over, so truncation
    // loses nothing: 60 gives 26 to the right, 1 below left and 18 below, which leaves 15. Errors
    // of 36 and 37 lie on either side of the point where the below-left share becomes 1.
    for (const ShareCase& c : {
             ShareCase{63, 100, 1, 64, 15, 0, 11, 10},
             ShareCase{63, 100, 4, 64, 15, 0, 11, 10},
             ShareCase{63, 60, 1, 0, 26, 1, 18, 15},
             // In the first column the below-left share has nowhere to go and stays with below-right.
             ShareCase{63, 60, 0, 0, 26, 0, 18, 16},
             ShareCase{15, 100, 1, 96, 1, 0, 1, 2},
             ShareCase{63, 36, 2, 0, 15, 0, 11, 10},
             ShareCase{63, 37, 2, 0, 16, 1, 11, 9},
             // The accumulator is 32 bits wide: a value above 255 is quantised, not cut to a byte.
             ShareCase{63, 300, 1, 256, 19, 1, 13, 11},
         }) {
        // Pixel (x, 0) is the only one with a value; its right and lower neighbours are the last column and
        // the last row, which only receive.
        CRasterImage raster;
        // A width of x + 2 makes the right neighbour the last column, so no further pixel is
        // dithered after the one under test.
        MakeFlatRaster(raster, c.x + 2, 2, 0, 0, 0);
        SetValue(raster, c.x, 0, c.value);
        handheld::Dither(raster, c.mask);
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", value " << c.value << ", x " << c.x);
        EXPECT_EQ(ValueAt(raster, c.x, 0), c.stored);
        EXPECT_EQ(ValueAt(raster, c.x + 1, 0), c.right);
        // In the first column there is no pixel below left to look at.
        if (c.x >= 1) {
            EXPECT_EQ(ValueAt(raster, c.x - 1, 1), c.below_left);
        }
        EXPECT_EQ(ValueAt(raster, c.x, 1), c.below);
        EXPECT_EQ(ValueAt(raster, c.x + 1, 1), c.below_right);
    }
}

TEST(Dither, NamedLevelsUseTheirMasks) {
    CRasterImage four, sixteen;
    // Two by two is the smallest picture that is dithered, and just its top-left pixel gets
    // quantised: 100 becomes 64 in steps of 64 and 96 in steps of 16.
    MakeFlatRaster(four, 2, 2, 0, 0, 0);
    MakeFlatRaster(sixteen, 2, 2, 0, 0, 0);
    SetValue(four, 0, 0, 100);
    SetValue(sixteen, 0, 0, 100);
    handheld::Dither4(four);
    handheld::Dither16(sixteen);
    EXPECT_EQ(ValueAt(four, 0, 0), 64u);
    EXPECT_EQ(ValueAt(sixteen, 0, 0), 96u);
}

// The grey accumulators as Convert hands them to the dither.
void MakeGreyAccumulators(CRasterImage& raster, int width, int height) {
    MakePatternRaster(raster, width, height);
    handheld::ToGrey(raster);
    handheld::ApplyContrast(raster, 127);
    handheld::ApplyBrightness(raster, 127);
    // After ToGrey the four bytes are equal, so read as one number a grey of 5 would be
    // 0x05050505. Clearing the other bytes leaves plain 5, with room above it for the error that
    // Dither adds.
    handheld::ClearColourBytes(raster);
}

std::uint64_t SumOfValues(const CRasterImage& raster) {
    std::uint64_t sum = 0;
    for (int y = 0; y < raster.GetHeight(); ++y)
        for (int x = 0; x < raster.GetWidth(); ++x)
            sum += ValueAt(raster, x, y);
    return sum;
}

TEST(Dither, LosesNoErrorAndQuantisesAllButTheLastRowAndColumn) {
    for (const std::uint32_t mask : {handheld::kMask4Levels, handheld::kMask16Levels}) {
        CRasterImage raster;
        MakeGreyAccumulators(raster, 57, 31);
        const std::uint64_t before = SumOfValues(raster);
        handheld::Dither(raster, mask);
        // The error moves between pixels but none is dropped, so the total stays the same to the
        // last unit.
        EXPECT_EQ(SumOfValues(raster), before) << mask;
        int unquantised_on_the_edge = 0;
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 57; ++x) {
                // No bits under the mask means a multiple of 64 or 16.
                const bool quantised = (ValueAt(raster, x, y) & mask) == 0;
                if (x < 56 && y < 30) {
                    ASSERT_TRUE(quantised) << x << ", " << y;
                } else if (!quantised) {
                    ++unquantised_on_the_edge;
                }
            }
        // Makes sure the exception for the edge is real: some pixel there must still hold gathered
        // error.
        EXPECT_GT(unquantised_on_the_edge, 0) << mask;
    }
}

TEST(Dither, PicturesNarrowerOrLowerThanTwoAreLeftAlone) {
    for (const auto& [width, height] : {std::pair{1, 5}, std::pair{5, 1}}) {
        CRasterImage raster;
        // 100 is no multiple of 64, so dithering it would leave a visible change.
        MakeFlatRaster(raster, width, height, 100, 0, 0);
        handheld::Dither4(raster);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(ValueAt(raster, x, y), 100u);
    }
}

TEST(ClampLevels, CapsThe32BitValueAt255) {
    CRasterImage raster;
    MakeFlatRaster(raster, 4, 1, 0, 0, 0);
    // 256 and 0x01000000 both have a low byte of 0. Taking that byte without the cap would turn
    // the brightest pixels black.
    const std::uint32_t before[] = {255, 256, 0x01000000, 192};
    const std::uint32_t after[] = {255, 255, 255, 192};
    for (int x = 0; x < 4; ++x)
        SetValue(raster, x, 0, before[x]);
    handheld::ClampLevels(raster);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ValueAt(raster, x, 0), after[x]) << before[x];
}

std::set<std::uint32_t> LevelsOf(bool sixteen) {
    // 255 joins the multiples because a value that reached 256 in the dither is capped to it.
    // Four-level pictures can thus hold 0, 64, 128, 192 and 255.
    std::set<std::uint32_t> levels{255};
    for (std::uint32_t v = 0; v < 256; v += sixteen ? 16 : 64)
        levels.insert(v);
    return levels;
}

// Every pixel's four bytes equal, and the area shown on the handheld in the level set.
void ExpectConvertedPicture(const CRasterImage& converted, bool sixteen) {
    const std::set<std::uint32_t> levels = LevelsOf(sixteen);
    for (int y = 0; y < converted.GetHeight(); ++y)
        for (int x = 0; x < converted.GetWidth(); ++x) {
            const std::uint8_t* p = PixelAt(converted, x, y);
            ASSERT_TRUE(p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) << x << ", " << y;
            // The last row and column are left out, as Dither puts error there without quantising
            // it.
            if (x < converted.GetWidth() - 1 && y < converted.GetHeight() - 1) {
                ASSERT_EQ(levels.count(p[0]), 1u) << +p[0] << " at " << x << ", " << y;
            }
        }
}

TEST(Convert, WhiteComesOutAtTheTopLevelWithTheTopLeftOneStepBelow) {
    // White enters the dither as 254. The top-left pixel receives no error from anywhere and falls
    // to 192 or 240; its neighbours get error on top of their 254, and from 256 on they end as
    // 255.
    for (const auto& [sixteen, top_left] : {std::pair{false, 192}, std::pair{true, 240}}) {
        CRasterImage source;
        MakeFlatRaster(source, 214, 161, 255, 255, 255);
        CRasterImage converted;
        ASSERT_TRUE(handheld::Convert(source, converted, 127, 127, sixteen));
        ExpectConvertedPicture(converted, sixteen);
        EXPECT_EQ(PixelAt(converted, 0, 0)[0], top_left);
        int top = 0;
        int below_top = 0;
        // Of 214 x 161 pixels, these bounds leave out the last column and the last row.
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 213; ++x) {
                const int v = PixelAt(converted, x, y)[0];
                top += v == 255;
                below_top += v == top_left;
            }
        EXPECT_EQ(top + below_top, 160 * 213) << sixteen;
        // More than five sixths of the area must be at full white, so that the lower level shows
        // up as scattered dots and not as a tint.
        EXPECT_GT(top, 5 * below_top) << sixteen;
    }
}

TEST(Convert, PortraitPictureIsQuantisedInAllButItsLastRowAndColumn) {
    // Flat grey: the last row and column gather error that is never quantised away.
    CRasterImage source;
    // This size is one that the fit leaves unchanged, so flat input reaches the dither at known
    // dimensions.
    MakeFlatRaster(source, 161, 214, 100, 100, 100);
    CRasterImage converted;
    ASSERT_TRUE(handheld::Convert(source, converted, 127, 127, false));
    ASSERT_EQ(converted.GetWidth(), 161);
    ASSERT_EQ(converted.GetHeight(), 214);
    ExpectConvertedPicture(converted, false);
    const std::set<std::uint32_t> levels = LevelsOf(false);
    bool odd_in_last_row = false;
    bool odd_in_last_column = false;
    // Each edge needs one value outside the level set. If an edge had been quantised like the
    // rest, its flag would stay false.
    for (int x = 0; x < 161; ++x)
        odd_in_last_row |= levels.count(PixelAt(converted, x, 213)[0]) == 0;
    for (int y = 0; y < 214; ++y)
        odd_in_last_column |= levels.count(PixelAt(converted, 160, y)[0]) == 0;
    EXPECT_TRUE(odd_in_last_row);
    EXPECT_TRUE(odd_in_last_column);
}

TEST(Convert, RunsTheStepsInTheirFixedOrder) {
    // Contrast before brightness, and the fit taken again from the source; once more on a source whose rows come
    // in runs of equal ones (a small photo fitted larger), the first and last of a run apart by a pixel of
    // another colour.
    CRasterImage distinct;
    MakePatternRaster(distinct, 161, 231);
    CRasterImage small;
    // 29 rows stretched to 231 repeat each row about eight times.
    MakePatternRaster(small, 161, 29);
    CRasterImage repeating;
    ASSERT_TRUE(repeating.Create(161, 231, 32));
    handheld::Resample(small, repeating);
    // Row 8 is the first to pick source row 1, as 8 x 29 / 231 = 1.004, and row 15 still picks it
    // at 1.88. Changing one pixel at the far end of row 8 sets it apart from the rest of its run,
    // so treating the run as equal rows gives a wrong picture.
    PixelAt(repeating, 160, 8)[2] ^= 0x80;
    for (const auto& [source, sixteen] : {std::pair<const CRasterImage*, bool>{&distinct, false},
                                          {&distinct, true},
                                          {&repeating, false},
                                          {&repeating, true}}) {
        CRasterImage converted;
        // Settings far from 127 make a swapped order show. A grey of 100 becomes 85 by contrast
        // and then 18 by brightness; the other way round it becomes 33 and then 0.
        ASSERT_TRUE(handheld::Convert(*source, converted, 200, 60, sixteen));
        // 231 rows come out as 230, so the source has to be resampled even though its width
        // already fits.
        ASSERT_EQ(converted.GetHeight(), 230);

        CRasterImage expected;
        ASSERT_TRUE(expected.Create(161, 230, 32));
        handheld::Resample(*source, expected);
        handheld::ToGrey(expected);
        handheld::ApplyContrast(expected, 200);
        handheld::ApplyBrightness(expected, 60);
        handheld::ClearColourBytes(expected);
        handheld::Dither(expected, sixteen ? handheld::kMask16Levels : handheld::kMask4Levels);
        // Capping comes after the dither, which can produce 256, and before the spread, which
        // needs a grey that fits in one byte.
        handheld::ClampLevels(expected);
        handheld::SpreadGrey(expected);
        // Four bytes a pixel leave no padding at the end of a row, so the whole picture can be
        // compared in one go.
        EXPECT_EQ(std::memcmp(converted.GetBits(), expected.GetBits(), 161 * 4 * 230), 0) << sixteen;
    }
}

TEST(Convert, SameSettingsGiveIdenticalPixels) {
    CRasterImage source;
    MakePatternRaster(source, 286, 161);
    CRasterImage first, second;
    ASSERT_TRUE(handheld::Convert(source, first, 90, 150, true));
    ASSERT_TRUE(handheld::Convert(source, second, 90, 150, true));
    // The second conversion into the same target starts from a raster that already holds a
    // picture, and nothing of it may show in the result.
    ASSERT_TRUE(handheld::Convert(source, second, 90, 150, true));
    ASSERT_EQ(second.GetWidth(), 286);
    EXPECT_EQ(std::memcmp(first.GetBits(), second.GetBits(), 286 * 4 * 161), 0);
}

TEST(Convert, FailsWhenThereIsNothingToConvertOrNoRoomForTheResult) {
    // Without a source the target is not touched.
    CRasterImage converted;
    CRasterImage empty;
    ASSERT_TRUE(converted.Create(10, 10, 32));
    EXPECT_FALSE(handheld::Convert(empty, converted, 127, 127, false));
    EXPECT_EQ(converted.GetWidth(), 10);
    EXPECT_TRUE(converted.IsValid());
    converted.Release();

    // 30000 x 100 fits to 48300 x 161, more than a raster can hold.
    CRasterImage too_long;
    ASSERT_TRUE(too_long.Create(30000, 100, 32));
    ASSERT_TRUE(converted.Create(10, 10, 32));
    // The fitted width does not go into the 16-bit size that Create takes. By this point the old
    // target has been given up, so it ends empty, whereas a missing source leaves it as it was.
    EXPECT_FALSE(handheld::Convert(too_long, converted, 127, 127, false));
    EXPECT_FALSE(converted.IsValid());
    EXPECT_EQ(converted.GetBitmap(), nullptr);
}

}  // namespace
