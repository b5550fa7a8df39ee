// What both loads refuse before it costs: a frame above 160 megapixels, a file of more than 100 scans; and what
// they report of the library's warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/jpeg_loader.h"
#include "imaging/raster_image.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using testing_support::EncodeJpeg;
using testing_support::EncodeRepeatedScans;
using testing_support::MessageRecorder;
using testing_support::WithFrameSize;

constexpr const char* kCaption = "JPEG Library Error";

// What one load made of a file.
struct Outcome {
    bool loaded = false;
    bool warned = false;
    std::vector<std::string> messages;  // every message shown, each with the library's caption
    bool picture = false;               // a picture is left
    int width = 0, height = 0;
};

class LoadLimits : public ::testing::Test {
  protected:
    std::string Write(const std::vector<std::uint8_t>& bytes) {
        const std::string path = folder_.File("photo.jpg");
        testing_support::WriteBytes(path, bytes);
        return path;
    }

    static std::vector<std::string> Texts(const MessageRecorder& recorder) {
        std::vector<std::string> texts;
        for (const auto& message : recorder.messages) {
            EXPECT_EQ(message.caption, kCaption);
            texts.push_back(message.text);
        }
        return texts;
    }

    // The desktop program's load into the full raster.
    Outcome Desktop(const std::vector<std::uint8_t>& bytes) {
        const std::string path = Write(bytes);
        MessageRecorder recorder;
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        EXPECT_TRUE(file.IsOpen());
        CRasterImage raster;
        Outcome outcome;
        outcome.warned = true;  // must be set either way
        outcome.loaded = LoadJpeg(file.Get(), raster, &outcome.warned);
        outcome.messages = Texts(recorder);
        outcome.picture = raster.IsValid();
        outcome.width = raster.GetWidth();
        outcome.height = raster.GetHeight();
        return outcome;
    }

    // tavirel-convert's load straight into the fitted colour picture.
    Outcome Streaming(const std::vector<std::uint8_t>& bytes) {
        const std::string path = Write(bytes);
        MessageRecorder recorder;
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        EXPECT_TRUE(file.IsOpen());
        CRasterImage colour;
        Outcome outcome;
        outcome.warned = true;
        outcome.loaded =
            LoadJpegFitted(file.Get(), colour, outcome.width, outcome.height, &outcome.warned) == FittedLoad::Loaded;
        outcome.messages = Texts(recorder);
        outcome.picture = colour.IsValid();
        return outcome;
    }

    testing_support::TempFolder folder_;
};

std::vector<std::uint8_t> Grey(int width, int height, bool progressive = false) {
    testing_support::JpegCoding coding;
    coding.progressive = progressive;
    return EncodeJpeg(
        width, height, 1, [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>(x * 9 + y); },
        coding);
}

std::vector<std::uint8_t> Colour(int width, int height, bool progressive) {
    testing_support::JpegCoding coding;
    coding.progressive = progressive;
    return EncodeJpeg(
        width, height, 3,
        [](int x, int y, std::uint8_t* out) {
            out[0] = static_cast<std::uint8_t>(x * 9);
            out[1] = static_cast<std::uint8_t>(y * 5);
            out[2] = static_cast<std::uint8_t>(x ^ y);
        },
        coding);
}

TEST_F(LoadLimits, AFrameAbove160MegapixelsIsRefusedWithItsSizeBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"baseline 32767 x 32767", WithFrameSize(Grey(16, 16), 32767, 32767),
         "The picture is 32767 x 32767 pixels (1073.7 megapixels); photos of up to 160 megapixels can be opened."},
        {"progressive 32767 x 32767", WithFrameSize(Colour(16, 16, true), 32767, 32767),
         "The picture is 32767 x 32767 pixels (1073.7 megapixels); photos of up to 160 megapixels can be opened."},
        // One row more than 16000 x 10000: rounded up, so that it never reads as 160.0.
        {"one row over", WithFrameSize(Colour(16, 16, false), 16000, 10001),
         "The picture is 16000 x 10001 pixels (160.1 megapixels); photos of up to 160 megapixels can be opened."},
        // The library's own largest side.
        {"sides above 32767 too", WithFrameSize(Grey(16, 16, true), 65500, 65500),
         "The picture is 65500 x 65500 pixels (4290.3 megapixels); photos of up to 160 megapixels can be opened."},
        // 40000 x 4001 is over by 40000 pixels; 40000 x 4000, just at the limit, is refused below for its side.
        {"wide, one row over", WithFrameSize(Grey(16, 16), 40000, 4001),
         "The picture is 40000 x 4001 pixels (160.1 megapixels); photos of up to 160 megapixels can be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Outcome& outcome : {Desktop(c.bytes), Streaming(c.bytes)}) {
            EXPECT_FALSE(outcome.loaded);
            EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
            EXPECT_FALSE(outcome.picture);
            EXPECT_FALSE(outcome.warned);
        }
    }
}

TEST_F(LoadLimits, AFrameOfExactly160MegapixelsPassesTheSizeCheck) {
    // Its side of 40000 is refused as before, silently, with nothing allocated: the size check let it through.
    const std::vector<std::uint8_t> at_limit = WithFrameSize(Grey(16, 16), 40000, 4000);
    ASSERT_EQ(40000ull * 4000ull, kLargestJpegPixels);
    for (const Outcome& outcome : {Desktop(at_limit), Streaming(at_limit)}) {
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{});
        EXPECT_FALSE(outcome.picture);
    }

    // 16000 x 10000 decodes in the streaming load, which holds only the sampled rows: the data of 16 x 16
    // pixels runs out at once, and the library makes up the rest with a warning.
    const Outcome streaming = Streaming(WithFrameSize(Grey(16, 16), 16000, 10000));
    EXPECT_TRUE(streaming.loaded);
    EXPECT_TRUE(streaming.picture);
    EXPECT_EQ(streaming.width, 16000);
    EXPECT_EQ(streaming.height, 10000);
    EXPECT_TRUE(streaming.warned);
    ASSERT_FALSE(streaming.messages.empty());
    EXPECT_EQ(streaming.messages[0].rfind("Corrupt JPEG data", 0), 0u) << streaming.messages[0];
}

TEST_F(LoadLimits, AFileOfMoreThan100ScansIsRefusedAndOneOf100Decodes) {
    ASSERT_EQ(kMostJpegScans, 100);
    const std::vector<std::uint8_t> hundred = EncodeRepeatedScans(64, 48, 100);
    const std::vector<std::uint8_t> flood = EncodeRepeatedScans(64, 48, 101);

    for (const Outcome& outcome : {Desktop(hundred), Streaming(hundred)}) {
        EXPECT_TRUE(outcome.loaded);
        EXPECT_FALSE(outcome.warned);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{});
        EXPECT_EQ(outcome.width, 64);
        EXPECT_EQ(outcome.height, 48);
    }
    // The desktop load keeps its raster on a failed decode, as on any other; the streaming load keeps nothing.
    for (const auto& bytes : {flood, EncodeRepeatedScans(64, 48, 1000)}) {
        const Outcome desktop = Desktop(bytes);
        const Outcome streaming = Streaming(bytes);
        for (const Outcome& outcome : {desktop, streaming}) {
            EXPECT_FALSE(outcome.loaded);
            EXPECT_EQ(
                outcome.messages,
                std::vector<std::string>{
                    "The JPEG file has more than 100 scans; photos have about 10, so it is not read any further."});
        }
        EXPECT_FALSE(streaming.picture);
    }
}

TEST_F(LoadLimits, HundredScansGiveThePictureOfTwo) {
    // The repeated scan decodes to the same coefficients, so the raster is that of the two-scan file.
    const auto pixels = [this](const std::vector<std::uint8_t>& bytes) {
        const std::string path = Write(bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        CRasterImage raster;
        EXPECT_TRUE(file.IsOpen() && LoadJpeg(file.Get(), raster));
        return std::vector<std::uint8_t>(raster.GetBits(), raster.GetBits() + raster.GetStride() * 48);
    };
    EXPECT_EQ(pixels(EncodeRepeatedScans(64, 48, 100)), pixels(EncodeRepeatedScans(64, 48, 2)));
}

TEST_F(LoadLimits, BothLoadsTellWhetherTheLibraryWarned) {
    const std::vector<std::uint8_t> whole = Colour(96, 96, false);
    const auto cut = [](const std::vector<std::uint8_t>& bytes, std::size_t keep) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    for (const Outcome& outcome : {Desktop(whole), Streaming(whole)}) {
        EXPECT_TRUE(outcome.loaded);
        EXPECT_FALSE(outcome.warned);
    }
    // Cut in the middle; and cut in the last rows of a 3000 x 3000 picture, which the streaming load's sampling
    // (its last sampled row is 2981) does not read, yet must see when asked for the warnings.
    const std::vector<std::uint8_t> tall = Grey(3000, 3000);
    for (const auto& bytes : {cut(whole, whole.size() / 2), cut(tall, tall.size() - tall.size() / 1000)}) {
        for (const Outcome& outcome : {Desktop(bytes), Streaming(bytes)}) {
            EXPECT_TRUE(outcome.loaded);
            EXPECT_TRUE(outcome.warned);
            EXPECT_EQ(outcome.messages, std::vector<std::string>{"Premature end of JPEG file"});
        }
    }
}

}  // namespace
