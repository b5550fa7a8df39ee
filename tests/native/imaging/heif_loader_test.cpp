// The HEIF load against the committed HEIC fixtures (made by tests/fixtures/make-golden.sh): the pixels libheif
// itself gives with its default transformations, fitted as the full picture resamples, the stored picture when
// asked, and files without a primary image or above the bound refused with a message before any decoding.
#include "imaging/heif_loader.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/handheld_conversion.h"
#include "imaging/photo_loader.h"
#include "native/imaging/raster_fixture.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using imaging_test::PixelAt;
using testing_support::MessageRecorder;
using testing_support::ReadBytes;
using testing_support::TempFolder;

// Runs LoadHeif on real HEIC bytes and checks the raster, the reported size, the result and the
// messages shown. The pixel test gets its reference from DecodeWithLibheif, checks the Full load
// against it, then uses that raster to work out what the Fitted load must give. The refusal tests
// patch or cut fixture bytes in memory, and the fixture's Load writes them to a temporary file.
// The last test goes through LoadPhoto instead, with several formats under one file name.
const std::string kGoldenDir = TAVIREL_GOLDEN_DIR;
constexpr const char* kCaption = "HEIF Library Error";

// libheif's own decode of the primary image, default options, as RGB rows.
struct PlainDecode {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Each step runs only if the one before succeeded, so a failure at any point gives 0 x 0 with no
// samples. Callers must check the size before they index rgb.
PlainDecode DecodeWithLibheif(const std::vector<std::uint8_t>& bytes) {
    PlainDecode out;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // The context reads straight from bytes, which must therefore stay alive and unchanged until
    // heif_context_free below.
    if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        out.width = heif_image_get_width(image, heif_channel_interleaved);
        out.height = heif_image_get_height(image, heif_channel_interleaved);
        // The plane's stride can be larger than 3 * width, so rows are copied one by one without
        // their padding. The copy has to happen before the image that owns the plane is released.
        for (int y = 0; y < out.height; ++y)
            out.rgb.insert(out.rgb.end(), plane + static_cast<std::size_t>(y) * stride,
                           plane + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(out.width));
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

class LoadHeifTest : public ::testing::Test {
  protected:
    // The open check is an EXPECT because ASSERT macros need a function returning void.
    FittedLoad Load(const std::vector<std::uint8_t>& bytes,
                    CRasterImage& raster,
                    photo::PictureSize size,
                    Rotation rotation = Rotation::Upright) {
        const std::string path = folder_.File("photo.heic");
        testing_support::WriteBytes(path, bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        EXPECT_TRUE(file.IsOpen()) << path;
        // Cleared first, so that a size left by an earlier Load in the same test can't satisfy a
        // later check.
        width_ = height_ = 0;
        return LoadHeif(file.Get(), raster, size, rotation, width_, height_);
    }

    TempFolder folder_;
    MessageRecorder recorder_;
    // The size LoadHeif reports through its last two arguments, kept apart from the raster's own
    // size.
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

TEST_F(LoadHeifTest, TurnedAndMirroredPhotosComeOutAsLibheifShowsThemAndFitAsTheyResample) {
    struct Case {
        const char* file;
        int width;  // as shown, after the file's own transformations
        int height;
    };
    for (const Case& c : {Case{"turned-6.heic", 163, 243}, Case{"mirrored-2.heic", 160, 120}}) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> bytes = ReadBytes(kGoldenDir + "/" + c.file);
        ASSERT_FALSE(bytes.empty());
        const PlainDecode plain = DecodeWithLibheif(bytes);
        // A failed reference decode has width 0 and stops the test here, before the pixel loop
        // could read an empty vector.
        ASSERT_EQ(plain.width, c.width);
        ASSERT_EQ(plain.height, c.height);

        CRasterImage full;
        ASSERT_EQ(Load(bytes, full, photo::PictureSize::Full), FittedLoad::Loaded);
        EXPECT_EQ(width_, c.width);
        EXPECT_EQ(height_, c.height);
        ASSERT_EQ(full.GetWidth(), c.width);
        ASSERT_EQ(full.GetHeight(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The reference is tightly packed: at width 163, pixel (2, 1) starts at byte 3 *
                // (163 + 2) = 495.
                const std::uint8_t* in = plain.rgb.data() + 3 * (static_cast<std::size_t>(y) * c.width + x);
                const std::uint8_t* out = PixelAt(full, x, y);
                // The reference holds red, green, blue, while the raster holds blue, green, red
                // and a fourth byte of 255, hence the crossed indices.
                ASSERT_EQ(out[0], in[2]) << x << ", " << y;
                ASSERT_EQ(out[1], in[1]) << x << ", " << y;
                ASSERT_EQ(out[2], in[0]) << x << ", " << y;
                ASSERT_EQ(out[3], 255) << x << ", " << y;
            }
        }

        CRasterImage fitted;
        ASSERT_EQ(Load(bytes, fitted, photo::PictureSize::Fitted), FittedLoad::Loaded);
        // The expected size and pixels come from the Full raster, which the loop above has already
        // matched to libheif.
        const handheld::FittedSize size = handheld::FitSize(full);
        CRasterImage resampled;
        ASSERT_TRUE(
            resampled.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32));
        handheld::Resample(full, resampled);
        ASSERT_EQ(fitted.GetWidth(), size.width);
        ASSERT_EQ(fitted.GetHeight(), size.height);
        // Compares only the 4 * width bytes of pixels in each row, so nothing past the last pixel
        // matters.
        for (int y = 0; y < size.height; ++y)
            ASSERT_EQ(0, std::memcmp(PixelAt(fitted, 0, y), PixelAt(resampled, 0, y), 4 * size.width)) << y;
    }
    EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(LoadHeifTest, AsStoredKeepsTheCodedRowsAndColumns) {
    CRasterImage colour;
    // The same file shows as 163 x 243 with its transformations applied; as stored, the sides are
    // the other way round.
    ASSERT_EQ(Load(ReadBytes(kGoldenDir + "/turned-6.heic"), colour, photo::PictureSize::Fitted, Rotation::AsStored),
              FittedLoad::Loaded);
    EXPECT_EQ(width_, 243);
    EXPECT_EQ(height_, 163);
}

// bytes with every box of type from renamed to type to.
std::vector<std::uint8_t> RenameBoxes(std::vector<std::uint8_t> bytes, const char* from, const char* to) {
    // A box's type follows its four-byte size, so the search starts at 4. It matches the four
    // bytes wherever they occur, without parsing boxes. The length stays the same, so sizes and
    // offsets in the file still hold.
    for (std::size_t i = 4; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, from, 4) == 0)
            std::memcpy(bytes.data() + i, to, 4);
    return bytes;
}

TEST_F(LoadHeifTest, FileWithoutAPrimaryImageIsRefusedClearly) {
    CRasterImage raster;
    // "pitm" names the primary item; as a "free" box it is padding that readers skip.
    EXPECT_EQ(
        Load(RenameBoxes(ReadBytes(kGoldenDir + "/mirrored-2.heic"), "pitm", "free"), raster, photo::PictureSize::Full),
        FittedLoad::Unreadable);
    EXPECT_FALSE(raster.IsValid());
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text, "The HEIF file has no primary image.");
    EXPECT_EQ(recorder_.messages[0].caption, kCaption);
}

TEST_F(LoadHeifTest, CodedSizeAboveTheBoundIsRefusedBeforeDecoding) {
    // Every 'ispe' box (the grid's and its tiles') claims 20000 x 8001.
    std::vector<std::uint8_t> bytes = ReadBytes(kGoldenDir + "/turned-6.heic");
    // Two big-endian 32-bit numbers: 0x4e20 is 20000 and 0x1f41 is 8001. Their product is
    // 160020000, just over the bound, and the message rounds it up to 160.1 megapixels.
    const std::uint8_t claim[8] = {0, 0, 0x4e, 0x20, 0, 0, 0x1f, 0x41};
    int patched = 0;
    // From the type at i, four bytes of version and flags come first, then eight of width and
    // height. The claim therefore goes to i + 8 and the last byte touched is i + 15.
    for (std::size_t i = 4; i + 16 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, "ispe", 4) == 0) {
            std::memcpy(bytes.data() + i + 8, claim, sizeof claim);
            ++patched;
        }
    }
    // Without a patched box the file would be intact and the test would prove nothing about the
    // bound.
    ASSERT_GT(patched, 0);
    CRasterImage raster;
    EXPECT_EQ(Load(bytes, raster, photo::PictureSize::Fitted), FittedLoad::Unreadable);
    EXPECT_FALSE(raster.IsValid());
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text,
              "The picture is 20000 x 8001 pixels (160.1 megapixels); photos of up to 160 megapixels can be opened.");
    EXPECT_EQ(recorder_.messages[0].caption, kCaption);
}

TEST_F(LoadHeifTest, DamagedFilesFailWithAMessageAndLeaveNoPicture) {
    const std::vector<std::uint8_t> good = ReadBytes(kGoldenDir + "/mirrored-2.heic");
    // Three kinds of damage: a file cut to a third, one cut to its first 24 bytes, and one of full
    // length whose HEVC decoder configuration can't be found.
    const std::vector<std::vector<std::uint8_t>> damaged = {
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3)),
        std::vector<std::uint8_t>(good.begin(), good.begin() + 24),
        RenameBoxes(good, "hvcC", "xxxx"),
    };
    for (const auto& bytes : damaged) {
        // A recorder for each file, so that exactly one message is counted per load.
        MessageRecorder recorder;
        CRasterImage raster;
        EXPECT_EQ(Load(bytes, raster, photo::PictureSize::Full), FittedLoad::Unreadable);
        EXPECT_FALSE(raster.IsValid());
        ASSERT_EQ(recorder.messages.size(), 1u);
        // The wording is left open here, unlike in the two tests above; only some text is
        // required.
        EXPECT_FALSE(recorder.messages[0].text.empty());
        EXPECT_EQ(recorder.messages[0].caption, kCaption);
    }
}

TEST(PhotoLoad, PicksTheDecoderByTheFirstBytesWhateverTheName) {
    TempFolder folder;
    MessageRecorder recorder;
    for (const char* fixture : {"mirrored-2.heic", "rgba.png", "baseline-420.jpg"}) {
        SCOPED_TRACE(fixture);
        // The .jpg name is wrong for two of the three fixtures, so a choice made by extension
        // would fail on them.
        const std::string path = folder.File("photo.jpg");
        testing_support::WriteBytes(path, ReadBytes(kGoldenDir + "/" + fixture));
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        CRasterImage raster;
        EXPECT_TRUE(LoadPhoto(file.Get(), raster));
    }
    EXPECT_TRUE(recorder.messages.empty());
}

}  // namespace
