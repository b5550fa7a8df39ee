// The PNG load against files libpng writes on the spot: every colour type and depth, interlaced or not, reduced
// to 8 bits and laid on white by the rules, turned by an eXIf Orientation, fitted as the full picture resamples,
// and damaged or outsized files refused with a message.
#include "imaging/png_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/handheld_conversion.h"
#include "imaging/photo_loader.h"
#include "imaging/raster_image.h"
#include "native/imaging/raster_fixture.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/png_fixture.h"
#include "support/temp_folder.h"

#include <zlib.h>

namespace {

using imaging_test::PixelAt;
using testing_support::ChannelsOf;
using testing_support::EncodePng;
using testing_support::MessageRecorder;
using testing_support::PngPicture;
using testing_support::TempFolder;

// Expected on the refusal made from the header as well as on libpng's own errors.
constexpr const char* kCaption = "PNG Library Error";

// Samples that reach every value of the depth, different in each channel and pixel.
PngPicture Pattern(int colour_type, int depth, int width, int height, bool interlaced = false) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour_type = colour_type;
    picture.depth = depth;
    picture.interlaced = interlaced;
    const int channels = ChannelsOf(colour_type);
    const std::uint32_t top = (1u << depth) - 1;
    // Samples go in row by row with a pixel's channels side by side, the order Expected indexes.
    // At depth 1 the three odd factors reduce to (x + y + c) % 2, a checkerboard.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                picture.samples.push_back(static_cast<std::uint16_t>(
                    (static_cast<std::uint32_t>(x * 40503 + y * 7919 + c * 21011)) % (top + 1)));
    // One palette entry for every index the depth can hold, so no sample points past the end. The
    // cast wraps at 256: the red of entry 7 is 259, stored as 3.
    if (colour_type == 3) {
        for (std::uint32_t i = 0; i <= top; ++i)
            for (int c = 0; c < 3; ++c)
                picture.palette.push_back(static_cast<std::uint8_t>(i * 37 + c * 91));
    }
    return picture;
}

// The blue, green, red bytes the rules give pixel (x, y) of picture.
std::array<int, 3> Expected(const PngPicture& picture, int x, int y) {
    const int channels = ChannelsOf(picture.colour_type);
    // Start of the pixel in the interleaved samples: pixel (2, 1) of a 29-wide RGB picture begins
    // at (29 + 2) * 3 = 93.
    const std::uint16_t* s = picture.samples.data() + (static_cast<std::size_t>(y) * picture.width + x) * channels;
    // Scales a sample to 0..255. 16 bits round to the nearest, so 128 gives 0 and 129 gives 1. The
    // lower depths divide exactly, as 255 is a multiple of 1, 3, 15 and 255: a 4-bit 7 becomes
    // 119.
    const auto eight = [&](std::uint32_t v) -> int {
        if (picture.depth == 16)
            return static_cast<int>((v * 255 + 32767) / 65535);
        return static_cast<int>(v * 255 / ((1u << picture.depth) - 1));
    };
    int r = 0, g = 0, b = 0, a = 255;
    switch (picture.colour_type) {
        case 3: {
            r = picture.palette[3 * s[0]];
            g = picture.palette[3 * s[0] + 1];
            b = picture.palette[3 * s[0] + 2];
            // The alpha table may be shorter than the palette; entries past its end stay opaque.
            if (s[0] < picture.palette_alpha.size())
                a = picture.palette_alpha[s[0]];
            break;
        }
        case 0:
        case 4:
            r = g = b = eight(s[0]);
            // Two channels mean grey with alpha. Plain grey has only the one transparent level,
            // compared as stored before any scaling, so 16-bit levels that share an 8-bit result
            // stay distinct.
            if (channels == 2)
                a = eight(s[1]);
            else if (!picture.transparent.empty() && s[0] == picture.transparent[0])
                a = 0;
            break;
        // Colour types 2 and 6. Without an alpha channel, all three stored samples must equal the
        // transparent colour; matching one or two leaves the pixel opaque.
        default:
            r = eight(s[0]);
            g = eight(s[1]);
            b = eight(s[2]);
            if (channels == 4)
                a = eight(s[3]);
            else if (!picture.transparent.empty() && s[0] == picture.transparent[0] && s[1] == picture.transparent[1] &&
                     s[2] == picture.transparent[2])
                a = 0;
    }
    // Blends with white, rounding to the nearest. Alpha 255 returns c unchanged and alpha 0 gives
    // 255; c = 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
    const auto on_white = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return {on_white(b), on_white(g), on_white(r)};
}

// Gives each test its own folder and message recorder. The recorder lasts for the whole test, so a
// check that it is empty also covers the pictures loaded earlier in that test.
class LoadPngTest : public ::testing::Test {
  protected:
    // Writes bytes to a file and loads it whole (or fitted) through the photo load, as both programs do.
    bool Load(const std::vector<std::uint8_t>& bytes, CRasterImage& raster, bool fitted = false) {
        const std::string path = folder_.File("photo.png");
        testing_support::WriteBytes(path, bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        // ASSERT_TRUE needs a function returning void, so a failed open is reported here and then
        // left by an explicit return.
        EXPECT_TRUE(file.IsOpen()) << path;
        if (!file.IsOpen())
            return false;
        if (!fitted)
            return LoadPhoto(file.Get(), raster);
        // The fitted load needs somewhere to put the two sides, which are dropped here; any result
        // but Loaded counts as failure.
        std::int32_t width = 0, height = 0;
        return LoadPhotoFitted(file.Get(), raster, width, height) == FittedLoad::Loaded;
    }

    // Encodes the picture, loads it whole and compares every pixel with Expected. A failed ASSERT
    // leaves only this helper, so a caller's loop goes on to its next picture.
    void ExpectPixelsOf(const PngPicture& picture) {
        CRasterImage raster;
        ASSERT_TRUE(Load(EncodePng(picture), raster));
        ASSERT_EQ(raster.GetWidth(), picture.width);
        ASSERT_EQ(raster.GetHeight(), picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const std::array<int, 3> expected = Expected(picture, x, y);
                const std::uint8_t* out = PixelAt(raster, x, y);
                ASSERT_EQ(out[0], expected[0]) << x << ", " << y;
                ASSERT_EQ(out[1], expected[1]) << x << ", " << y;
                ASSERT_EQ(out[2], expected[2]) << x << ", " << y;
                // Transparency has already been blended away, so the fourth byte is 255 whatever
                // the alpha was.
                ASSERT_EQ(out[3], 255) << x << ", " << y;
            }
        }
        EXPECT_TRUE(recorder_.messages.empty());
    }

    TempFolder folder_;
    MessageRecorder recorder_;
};

TEST_F(LoadPngTest, EveryColourTypeAndDepthComesOutByTheRules) {
    struct Case {
        int colour_type;
        int depth;
        bool interlaced;
    };
    // The first fifteen rows are all the pairs of colour type and depth that PNG allows; the
    // interlaced rows repeat a selection of them.
    const Case cases[] = {
        {0, 1, false},
        {0, 2, false},
        {0, 4, false},
        {0, 8, false},
        {0, 16, false},  // grey
        {4, 8, false},
        {4, 16, false},  // grey and alpha
        {2, 8, false},
        {2, 16, false},  // RGB
        {6, 8, false},
        {6, 16, false},  // RGB and alpha
        {3, 1, false},
        {3, 2, false},
        {3, 4, false},
        {3, 8, false},  // palette
        // Interlaced: each of the seven passes lands on its own rows and columns.
        {0, 1, true},
        {3, 4, true},
        {2, 8, true},
        {6, 16, true},
        {4, 16, true},
    };
    // With 29 columns a 1-bit row fills three bytes and five bits of a fourth, so the padding bits
    // must not turn into pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.colour_type << ", " << c.depth << " bits"
                                        << (c.interlaced ? ", interlaced" : ""));
        // Odd sides, so the interlace passes and the packed low-depth rows end part way.
        ExpectPixelsOf(Pattern(c.colour_type, c.depth, 29, 19, c.interlaced));
    }
}

TEST_F(LoadPngTest, TransparencyChunksLayTheirPixelsOnWhite) {
    PngPicture palette = Pattern(3, 8, 23, 17);
    // Alpha for 200 of the 256 entries, wrapping at 256 (entry 20 gets 260, stored as 4). Indices
    // from 200 up have none and must come out opaque.
    for (int i = 0; i < 200; ++i)
        palette.palette_alpha.push_back(static_cast<std::uint8_t>(i * 13));
    ExpectPixelsOf(palette);

    PngPicture grey = Pattern(0, 4, 23, 17, true);
    // Sample 5 is pixel (5, 0), level 3 of 15. Every other pixel of that level turns white too,
    // here through the interlaced path.
    grey.transparent = {grey.samples[5]};
    ExpectPixelsOf(grey);

    PngPicture colour = Pattern(2, 16, 23, 17);
    // Three samples a pixel, so 30 to 32 are the red, green and blue of pixel (10, 0).
    colour.transparent = {colour.samples[30], colour.samples[31], colour.samples[32]};
    ExpectPixelsOf(colour);
}

TEST_F(LoadPngTest, OnePixelInterlacedPictureLeavesTheEmptyPassesOut) {
    // A single pixel belongs to the first interlace pass, leaving the other six empty. In the 3 x
    // 2 picture passes 1, 4, 6 and 7 hold pixels while 2, 3 and 5 have none.
    ExpectPixelsOf(Pattern(6, 8, 1, 1, true));
    ExpectPixelsOf(Pattern(2, 16, 3, 2, true));
}

// An eXIf payload whose IFD0 holds Orientation = value, in either byte order.
std::vector<std::uint8_t> ExifWithOrientation(int value, bool big_endian) {
    std::vector<std::uint8_t> exif;
    // An 8-byte TIFF header pointing at offset 8, a count of one entry, the entry (tag 0x0112,
    // type 3 for a 16-bit value, count 1) and a zero offset for no further directory. The value
    // fills the first two bytes of its four-byte field, so it lies one byte later in big-endian
    // order.
    const std::vector<std::uint8_t> tiff =
        big_endian ? std::vector<std::uint8_t>{'M', 'M',  0, 42, 0, 0, 0, 8, 0, 1,
                                               1,   0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(value),
                                               0,   0,    0, 0,  0, 0}
                   : std::vector<std::uint8_t>{
                         'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(value),
                         0,   0,   0,  0, 0, 0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    return exif;
}

TEST_F(LoadPngTest, EXifOrientationTurnsThePictureUprightAndTheFittedLoadResamplesIt) {
    // Stored pixel (x, y) that upright pixel (u, v) shows, for each Orientation, with the stored sides w x h.
    const auto stored = [](int o, int u, int v, int w, int h) -> std::pair<int, int> {
        // For Orientation 6 and a stored 331 x 173, the upright picture is 173 wide: its top left
        // pixel shows stored (0, 172) and its top right pixel (172, 0) shows stored (0, 0).
        switch (o) {
            case 2:
                return {w - 1 - u, v};
            case 3:
                return {w - 1 - u, h - 1 - v};
            case 4:
                return {u, h - 1 - v};
            case 5:
                return {v, u};
            case 6:
                return {v, h - 1 - u};
            case 7:
                return {w - 1 - v, h - 1 - u};
            case 8:
                return {w - 1 - v, u};
            default:
                return {u, v};
        }
    };
    // A wide picture the fit shrinks and a small one it enlarges, one of them interlaced.
    const PngPicture pictures[] = {Pattern(2, 8, 331, 173), Pattern(6, 16, 41, 27, true)};
    for (const PngPicture& base : pictures) {
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << base.width << " x " << base.height << ", Orientation " << o);
            PngPicture picture = base;
            // Even orientations are written big-endian and odd ones little-endian, so both byte
            // orders are read for each picture.
            picture.exif = ExifWithOrientation(o, o % 2 == 0);
            CRasterImage full;
            ASSERT_TRUE(Load(EncodePng(picture), full));
            EXPECT_TRUE(recorder_.messages.empty());
            // Orientations 5 to 8 exchange the sides: 331 x 173 loads as 173 x 331.
            const bool swapped = o >= 5;
            ASSERT_EQ(full.GetWidth(), swapped ? picture.height : picture.width);
            ASSERT_EQ(full.GetHeight(), swapped ? picture.width : picture.height);
            for (int v = 0; v < full.GetHeight(); ++v) {
                for (int u = 0; u < full.GetWidth(); ++u) {
                    const auto [x, y] = stored(o, u, v, picture.width, picture.height);
                    const std::array<int, 3> expected = Expected(picture, x, y);
                    ASSERT_EQ(PixelAt(full, u, v)[0], expected[0]) << u << ", " << v;
                    ASSERT_EQ(PixelAt(full, u, v)[2], expected[2]) << u << ", " << v;
                }
            }
            CRasterImage fitted;
            ASSERT_TRUE(Load(EncodePng(picture), fitted, true));
            // The size is worked out from the upright picture, so a turned picture must be fitted
            // by its exchanged sides.
            const handheld::FittedSize size = handheld::FitSize(full);
            ASSERT_EQ(fitted.GetWidth(), size.width);
            ASSERT_EQ(fitted.GetHeight(), size.height);
            CRasterImage resampled;
            ASSERT_TRUE(
                resampled.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32));
            // Resample fills a raster that already has its size, so Create comes first. The fitted
            // load must then match it byte for byte, fourth byte included.
            handheld::Resample(full, resampled);
            for (int y = 0; y < size.height; ++y)
                ASSERT_EQ(0, std::memcmp(PixelAt(fitted, 0, y), PixelAt(resampled, 0, y), 4 * size.width)) << y;
        }
    }
}

TEST_F(LoadPngTest, AsStoredKeepsTheRowsAndColumnsOfAnOrientedPicture) {
    PngPicture picture = Pattern(2, 8, 200, 170);
    picture.exif = ExifWithOrientation(6, true);
    const std::string path = folder_.File("turned.png");
    testing_support::WriteBytes(path, EncodePng(picture));
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    CRasterImage colour;
    std::int32_t width = 0, height = 0;
    // Calls the fitted load directly, as Load neither passes a rotation nor hands back the sides.
    // Applying Orientation 6 would report 170 x 200 instead.
    ASSERT_EQ(LoadPhotoFitted(file.Get(), colour, width, height, nullptr, Rotation::AsStored), FittedLoad::Loaded);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 170);
}

// A PNG's IHDR for width x height, RGB 8 bits, with nothing after it but a short IDAT that cannot be all.
std::vector<std::uint8_t> HeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    // PNG stores its numbers with the highest byte first: 20000 becomes 00 00 4E 20.
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<std::uint8_t>(side >> shift));
    // Bit depth 8 and colour type 2 (RGB), then zero for compression, filter and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    const std::vector<std::uint8_t> chunk = testing_support::PngChunk("IHDR", ihdr);
    png.insert(png.end(), chunk.begin(), chunk.end());
    // Two bytes are just the zlib header, so a load that gets past the IHDR finds no pixel data.
    const std::vector<std::uint8_t> idat = testing_support::PngChunk("IDAT", {0x78, 0x9c});
    png.insert(png.end(), idat.begin(), idat.end());
    return png;
}

TEST_F(LoadPngTest, RefusesFromItsHeaderAPictureAboveTheBound) {
    CRasterImage raster;
    // 20000 x 8001 is 160,020,000 pixels, 20,000 above the bound. The message gives 160.1 because
    // the figure is rounded up; to the nearest tenth it would read 160.0, the same as the limit.
    EXPECT_FALSE(Load(HeaderOnly(20000, 8001), raster));
    EXPECT_FALSE(raster.IsValid());
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text,
              "The picture is 20000 x 8001 pixels (160.1 megapixels); photos of up to 160 megapixels can be opened.");
    EXPECT_EQ(recorder_.messages[0].caption, kCaption);
}

TEST_F(LoadPngTest, DamagedFilesFailWithLibpngsMessageAndLeaveNoPicture) {
    const std::vector<std::uint8_t> good = EncodePng(Pattern(2, 8, 64, 48));
    std::vector<std::uint8_t> bad_crc = good;
    // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so the CRC
    // starts at offset 29.
    bad_crc[29] ^= 0xff;  // the IHDR's CRC
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const std::vector<std::uint8_t> signature_only(good.begin(), good.begin() + 8);
    for (const auto& bytes : {bad_crc, cut, signature_only, HeaderOnly(640, 480)}) {
        // A fresh recorder for each file lets the count of exactly one message hold for every pass
        // of the loop.
        MessageRecorder recorder;
        CRasterImage raster;
        EXPECT_FALSE(Load(bytes, raster));
        EXPECT_FALSE(raster.IsValid());
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_FALSE(recorder.messages[0].text.empty());
        EXPECT_EQ(recorder.messages[0].caption, kCaption);
    }
}

TEST_F(LoadPngTest, HugeTextAndProfileChunksAndEndlessSmallChunksAreSkipped) {
    const PngPicture picture = Pattern(2, 8, 31, 21);
    std::vector<std::uint8_t> bytes = EncodePng(picture);
    // A zTXt and an iCCP whose 64 MB of zeros inflate from a few kilobytes each.
    std::vector<std::uint8_t> zeros(64 << 20);
    // compress needs room for its worst case, which compressBound gives. It then overwrites
    // packed_size with the length really used, and the resize drops the unused tail, which would
    // otherwise end up in the chunks.
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(zeros.size())));
    uLongf packed_size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &packed_size, zeros.data(), static_cast<uLong>(zeros.size())), Z_OK);
    packed.resize(packed_size);
    for (const std::string type : {"zTXt", "iCCP"}) {
        // A keyword, its end and the compression method, then the compressed text or profile.
        std::vector<std::uint8_t> data(3 + packed.size());
        // The vector starts as zeros, so byte 1 already ends the keyword and byte 2 is already
        // method 0, deflate; the packed data follows from byte 3.
        data[0] = 'k';
        std::memcpy(data.data() + 3, packed.data(), packed.size());
        bytes = testing_support::InsertAfterHeader(bytes, testing_support::PngChunk(type, data));
    }
    // And a hundred thousand private chunks.
    const std::vector<std::uint8_t> small = testing_support::PngChunk("prVt", {1, 2, 3});
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 100000; ++i)
        many.insert(many.end(), small.begin(), small.end());
    bytes = testing_support::InsertAfterHeader(bytes, many);
    CRasterImage raster;
    ASSERT_TRUE(Load(bytes, raster));
    // The last pixel of the 31 x 21 picture comes out right only if the rows were decoded to the
    // end.
    EXPECT_EQ(PixelAt(raster, 30, 20)[2], Expected(picture, 30, 20)[2]);
    EXPECT_TRUE(recorder_.messages.empty());
}

}  // namespace
