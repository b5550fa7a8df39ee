// The streaming load (LoadJpegFitted, tavirel-convert's path) against the desktop program's (LoadJpeg into the
// full raster, then the Image page's SetPicture): the same colour picture and the same converted picture, on
// the golden fixtures, on large pictures whose sampling skips whole row groups, in every Exif orientation, and
// on the large photos scripts/setup.sh fetches when they are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/handheld_conversion.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using testing_support::TempFolder;

struct Layout {
    const char* name;
    int width, height;
    int components;
    int h_sampling, v_sampling;  // of the first component; the others 1 x 1
    bool progressive;
    int restart_rows;
    int restart_mcus = 0;
};

// A picture with detail in every row and column, encoded with the layout's sampling and coding.
std::vector<std::uint8_t> Encode(const Layout& layout) {
    testing_support::JpegCoding coding;
    coding.quality = 75;
    coding.h_sampling = layout.h_sampling;
    coding.v_sampling = layout.v_sampling;
    coding.progressive = layout.progressive;
    coding.restart_rows = layout.restart_rows;
    coding.restart_mcus = layout.restart_mcus;
    unsigned noise = 12345;
    // Rows are asked for in order, pixel by pixel, so the noise runs as it did when written row by row.
    return testing_support::EncodeJpeg(
        layout.width, layout.height, layout.components,
        [&](int x, int y, std::uint8_t* p) {
            noise = noise * 1103515245u + 12345u;
            p[0] = static_cast<std::uint8_t>(x / 7 + y / 5 + (noise >> 28));
            if (layout.components == 3) {
                p[1] = static_cast<std::uint8_t>((x ^ y) >> 3);
                p[2] = static_cast<std::uint8_t>(y * 3 - x);
            }
        },
        coding);
}

// Every pixel byte of two rasters of the same size (row padding left out).
void ExpectSamePixels(const CRasterImage& a, const CRasterImage& b, const char* what) {
    ASSERT_EQ(a.GetWidth(), b.GetWidth()) << what;
    ASSERT_EQ(a.GetHeight(), b.GetHeight()) << what;
    for (int y = 0; y < a.GetHeight(); ++y) {
        const std::uint8_t* row_a = a.GetBits() + static_cast<std::size_t>(y) * a.GetStride();
        const std::uint8_t* row_b = b.GetBits() + static_cast<std::size_t>(y) * b.GetStride();
        for (int i = 0; i < 4 * a.GetWidth(); ++i)
            ASSERT_EQ(row_a[i], row_b[i]) << what << ": pixel " << i / 4 << ", " << y << " byte " << i % 4;
    }
}

// Both loads of the file at path, with the settings of each level count, and the whole photo's fit; a damaged file
// may warn, a sound one must not.
void ExpectBothPathsAgree(const std::string& path, bool damaged = false) {
    SCOPED_TRACE(path);
    testing_support::MessageRecorder recorder;
    CRasterImage decoded;
    {
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(LoadJpeg(file.Get(), decoded));
    }
    using handheld::Fit;
    for (const auto& [sixteen, fit] :
         {std::pair{false, Fit::Crop}, std::pair{true, Fit::Crop}, std::pair{true, Fit::Whole}}) {
        SCOPED_TRACE(fit == Fit::Whole ? "the whole photo" : "cropped");
        CHandheldPicture desktop;
        desktop.SetFit(fit);
        desktop.settings.sixteen_levels = sixteen ? 1 : 0;
        desktop.settings.contrast = 180;
        ASSERT_TRUE(desktop.SetPicture(&decoded));

        CHandheldPicture streaming;
        streaming.SetFit(fit);
        streaming.settings = desktop.settings;
        std::int32_t width = 0;
        std::int32_t height = 0;
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(streaming.SetColourPicture([&](CRasterImage& colour) {
            return LoadJpegFitted(file.Get(), colour, width, height, nullptr, Rotation::Upright, fit) ==
                   FittedLoad::Loaded;
        }));
        EXPECT_EQ(width, decoded.GetWidth());
        EXPECT_EQ(height, decoded.GetHeight());
        EXPECT_EQ(streaming.GetSource(), nullptr);
        EXPECT_EQ(streaming.GetPanAxis(), desktop.GetPanAxis());
        EXPECT_EQ(streaming.GetPanLimit(), desktop.GetPanLimit());
        ExpectSamePixels(streaming.GetColourPicture(), desktop.GetColourPicture(), "colour picture");
        ExpectSamePixels(streaming.GetConvertedPicture(), desktop.GetConvertedPicture(), "converted picture");
    }
    if (!damaged) {
        EXPECT_TRUE(recorder.messages.empty());
    }
}

// The colour picture LoadJpegFitted makes of the file at path.
void LoadFitted(const std::string& path, CRasterImage& colour, Rotation rotation) {
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    ASSERT_TRUE(file.IsOpen());
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_EQ(LoadJpegFitted(file.Get(), colour, width, height, nullptr, rotation), FittedLoad::Loaded);
}

// Both loads of bytes written to path with an Exif Orientation of each of values (1: the bytes as they are), and
// of the transposing ones kept as stored: then the stored picture's.
void ExpectBothPathsAgreeInOrientations(const std::string& path,
                                        const std::vector<std::uint8_t>& bytes,
                                        const std::vector<int>& values,
                                        bool damaged = false) {
    testing_support::MessageRecorder recorder;
    CRasterImage stored;
    for (const int value : values) {
        SCOPED_TRACE("orientation " + std::to_string(value));
        testing_support::WriteBytes(path, value == 1 ? bytes : testing_support::WithOrientation(bytes, value));
        ExpectBothPathsAgree(path, damaged);
        if (value == 1)
            LoadFitted(path, stored, Rotation::Upright);
        if (value >= 5 && stored.IsValid()) {
            CRasterImage as_stored;
            LoadFitted(path, as_stored, Rotation::AsStored);
            ExpectSamePixels(as_stored, stored, "kept as stored");
        }
    }
}

TEST(StreamingLoad, GivesTheDesktopPicturesOnEveryGoldenFixture) {
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVIREL_GOLDEN_DIR)) {
        if (entry.path().extension() != ".jpg")
            continue;
        ExpectBothPathsAgree(entry.path().string());
        ++photos;
    }
    EXPECT_GE(photos, 10);
}

TEST(StreamingLoad, GivesTheDesktopPicturesOfDamagedPhotosFoundByFuzzing) {
    // progressive-band-past-its-end.jpg: a grey progressive photo with a restart marker every row whose damaged
    // refinement scans run past the end of their band, putting a new coefficient on the last, nonzero one, and
    // reach a marker inside a block; the block is given up and decoded again by the library, which must find it
    // as it was. fill-bytes-in-the-data.jpg: a grey baseline photo with 0xFF 0xFF 0x00 inside its data, which the
    // library's fast path takes for a marker and its slow path for one byte 0xFF.
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAVIREL_DAMAGED_DIR)) {
        SCOPED_TRACE(entry.path().filename().string());
        ExpectBothPathsAgree(entry.path().string(), true);
        ++photos;
    }
    EXPECT_GE(photos, 1);
}

TEST(StreamingLoad, GivesTheDesktopPicturesWhereTheSamplingSkipsWholeRowGroups) {
    // Heights of more than 16 x 161 rows, so that whole row groups fall between two sampled rows, in each
    // sampling, coding and shape; one small picture fitted larger than itself in both directions. Turned upright,
    // the upright columns are sampled from the stored rows, fewer than its rows would be for the portraits.
    const Layout layouts[] = {
        {"4:2:0", 2003, 2711, 3, 2, 2, false, 0},
        {"4:2:2", 2711, 2003, 3, 2, 1, false, 0},
        {"4:4:4", 1999, 2803, 3, 1, 1, false, 0},
        {"progressive 4:2:0", 2803, 2609, 3, 2, 2, true, 0},
        {"progressive 4:2:2", 2711, 2003, 3, 2, 1, true, 0},
        {"progressive 4:4:4, most blocks not kept", 3203, 2409, 3, 1, 1, true, 0},
        {"grey", 1201, 2907, 1, 1, 1, false, 0},
        {"progressive grey", 1201, 2907, 1, 1, 1, true, 0},
        {"progressive 4:2:0 with restart markers", 2803, 2609, 3, 2, 2, true, 2},
        {"restart markers", 1777, 2777, 3, 2, 2, false, 3},
        {"restart markers inside rows of MCUs", 2777, 1777, 3, 1, 1, false, 0, 37},
        {"1:2, taller chroma", 1603, 2601, 3, 1, 2, false, 0},
        {"1:3, chroma three times as tall, upsampled without context rows", 1603, 2601, 3, 1, 3, false, 0},
        {"small", 97, 61, 3, 2, 2, false, 0},
    };
    TempFolder folder;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ExpectBothPathsAgreeInOrientations(folder.File("photo.jpg"), Encode(layout), {1, 3, 6, 7});
    }
}

TEST(StreamingLoad, GivesTheDesktopPicturesAtTheEdgesOfEveryLayout) {
    // The streaming load transforms only the blocks the sampling reads, with the neighbours the upsampling of a
    // subsampled component reads, and upsamples 4:2:0 itself: sides one past a whole MCU (a last block of one
    // column or row), short sides of 161 and 160 (every row and column sampled, the last ones too, at an even
    // and at an odd index), pictures fitted larger than themselves, chroma too narrow for the library's usual
    // upsampling, and long sides whose last sampled column falls in the last block.
    struct Sampling {
        const char* name;
        int components, h_sampling, v_sampling;
        bool progressive;
    };
    const Sampling samplings[] = {
        {"4:2:0", 3, 2, 2, false},
        {"4:2:2", 3, 2, 1, false},
        {"4:4:4", 3, 1, 1, false},
        {"4:1:1", 3, 4, 1, false},
        {"1:2", 3, 1, 2, false},
        {"grey", 1, 1, 1, false},
        {"progressive 4:2:0", 3, 2, 2, true},
        {"progressive 4:4:4", 3, 1, 1, true},
    };
    const int sizes[][2] = {{161, 161}, {160, 170}, {170, 160},  {321, 177},  {177, 321},
                            {17, 9},    {2, 3},     {1295, 163}, {163, 1297}, {609, 433}};
    TempFolder folder;
    const std::string path = folder.File("photo.jpg");
    // Each picture as stored and in two other orientations, at least one with the sides swapped, so that over
    // the sizes of a sampling every orientation comes two or three times, and over the samplings at every size.
    int turn = 0;
    for (const Sampling& sampling : samplings) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(sampling.name) + " " + std::to_string(size[0]) + " x " + std::to_string(size[1]));
            ExpectBothPathsAgreeInOrientations(
                path,
                Encode(Layout{sampling.name, size[0], size[1], sampling.components, sampling.h_sampling,
                              sampling.v_sampling, sampling.progressive, 0}),
                {1, 2 + turn % 7, 2 + (turn + 3) % 7});
            ++turn;
        }
        ++turn;
    }
}

TEST(StreamingLoad, GivesTheDesktopPicturesOfAFileCutOrDamagedInItsImageData) {
    // The rows after the cut come out as the library makes them up; both loads keep the same ones.
    TempFolder folder;
    const std::string path = folder.File("cut.jpg");
    // Cut, a progressive photo's scans leave coefficients unknown, and the library smooths its blocks with the DC
    // coefficients of the blocks around them, kept or not.
    for (const Layout& layout :
         {Layout{"4:2:0", 1603, 2711, 3, 2, 2, false, 0}, Layout{"progressive", 1603, 2711, 3, 1, 1, true, 0},
          Layout{"progressive, most blocks not kept", 3203, 2409, 3, 1, 1, true, 0}}) {
        SCOPED_TRACE(layout.name);
        std::vector<std::uint8_t> bytes = Encode(layout);
        bytes.resize(bytes.size() * 3 / 5);
        ExpectBothPathsAgreeInOrientations(path, bytes, {1, 6}, true);
    }
    // Runs of 48 one bits (stuffed 0xFF bytes) inside the image data are no Huffman code of any table: each
    // such code is taken as a zero, 17 bits long, and what follows is read out of step, the same in both loads.
    // A 0xFF before a stuffed one (0xFF 0xFF 0x00) is one data byte to the library's slow path but a marker to
    // its fast path and to huffman_decode, which then hand the MCU on, and it must come out as the slow path
    // makes it.
    // Photos wide enough that most of their MCUs hold no sampled pixel. In a progressive one, what the damage
    // leaves in the blocks no sampled pixel needs steers how the later scans are read.
    for (const Layout& layout : {Layout{"4:4:4", 3203, 3209, 3, 1, 1, false, 0},
                                 Layout{"4:4:4 with restart markers", 3203, 3209, 3, 1, 1, false, 2},
                                 Layout{"progressive 4:2:0", 3203, 3209, 3, 2, 2, true, 0},
                                 Layout{"progressive 4:4:4 with restart markers", 3203, 3209, 3, 1, 1, true, 1}}) {
        SCOPED_TRACE(layout.name);
        std::vector<std::uint8_t> bytes = Encode(layout);
        for (std::size_t tenth = 2; tenth <= 9; ++tenth) {
            for (std::size_t i = 0; i < 6; ++i)
                bytes[bytes.size() * tenth / 10 + i] = i % 2 == 0 ? 0xFF : 0x00;
        }
        for (std::size_t at = bytes.size() / 5 + 7; at < bytes.size() - 100; at += bytes.size() / 50) {
            bytes[at] = bytes[at + 1] = 0xFF;
            bytes[at + 2] = 0x00;
        }
        ExpectBothPathsAgreeInOrientations(path, bytes, {1}, true);
    }
}

// What one load made of a file: whether it took it, whether the library warned, and the messages shown.
struct Outcome {
    bool loaded;
    bool warned;
    std::vector<std::string> messages;
};

Outcome DesktopOutcome(const std::string& path) {
    testing_support::MessageRecorder recorder;
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    CRasterImage raster;
    bool warned = false;
    const bool loaded = file.IsOpen() && LoadJpeg(file.Get(), raster, &warned);
    Outcome outcome{loaded, loaded && warned, {}};
    for (const testing_support::ShownMessage& message : recorder.messages)
        outcome.messages.push_back(message.text);
    return outcome;
}

// LoadJpegFitted as tavirel-convert calls it: asking whether the library warned (--strict) or not.
Outcome FittedOutcome(const std::string& path, bool strict) {
    testing_support::MessageRecorder recorder;
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    CRasterImage colour;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool warned = false;
    const bool loaded = file.IsOpen() && LoadJpegFitted(file.Get(), colour, width, height,
                                                        strict ? &warned : nullptr) == FittedLoad::Loaded;
    Outcome outcome{loaded, loaded && warned, {}};
    for (const testing_support::ShownMessage& message : recorder.messages)
        outcome.messages.push_back(message.text);
    return outcome;
}

// Where the entropy-coded data of the file's first scan begins: after its SOS segment.
std::size_t FirstScanData(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 2; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            return i + 2 + (static_cast<std::size_t>(bytes[i + 2]) << 8 | bytes[i + 3]);
    }
    return 0;
}

TEST(StreamingLoad, TakesRefusesAndWarnsAsTheDesktopLoadDoesOnDamagedPhotos) {
    // The photos are taller than the fitted picture, so that rows after the last sampled one are never sampled:
    // the streaming load still reads what follows them up to the end of the image, and so refuses a second scan
    // or an unknown marker there as the full decode does. Layouts that take the library's rows, the raw-data path,
    // several scans, and restart markers, where the library's own Huffman decoding warns of every bad code.
    const Layout layouts[] = {
        {"grey", 1200, 900, 1, 1, 1, false, 0},
        {"grey with restart markers", 1200, 900, 1, 1, 1, false, 1},
        {"4:4:0", 1200, 900, 3, 1, 2, false, 0},
        {"4:1:1", 1200, 900, 3, 4, 1, false, 0},
        {"4:4:4 with restart markers", 1200, 900, 3, 1, 1, false, 2},
        {"4:2:0", 1200, 900, 3, 2, 2, false, 0},
        {"progressive 4:4:4", 1200, 900, 3, 1, 1, true, 0},
        {"progressive grey, most blocks not kept", 3203, 2409, 1, 1, 1, true, 0},
        {"progressive grey with restart markers, most blocks not kept", 3203, 2409, 1, 1, 1, true, 2},
    };
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> (*apply)(std::vector<std::uint8_t>);
    };
    const Damage damages[] = {
        {"the first scan repeated after the data",
         [](std::vector<std::uint8_t> bytes) {
             std::size_t sos = FirstScanData(bytes);
             while (sos > 1 && !(bytes[sos - 1] == 0xDA && bytes[sos - 2] == 0xFF))
                 --sos;
             const std::vector<std::uint8_t> scan(bytes.begin() + static_cast<std::ptrdiff_t>(sos - 2),
                                                  bytes.end() - 2);
             bytes.insert(bytes.end() - 2, scan.begin(), scan.end());
             return bytes;
         }},
        {"an unknown marker after the data",
         [](std::vector<std::uint8_t> bytes) {
             bytes.insert(bytes.end() - 2, {0xFF, 0xF0, 0x00, 0x04, 0x00, 0x00});
             return bytes;
         }},
        {"FF FF FF inserted in the data",
         [](std::vector<std::uint8_t> bytes) {
             const std::size_t data = FirstScanData(bytes);
             for (const std::size_t at : {data + (bytes.size() - data) / 3, data + (bytes.size() - data) * 2 / 3})
                 bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xFF, 0xFF});
             return bytes;
         }},
        {"bad codes in the data",
         [](std::vector<std::uint8_t> bytes) {
             // Runs of 48 one bits (stuffed 0xFF bytes) are no Huffman code of any table.
             const std::size_t data = FirstScanData(bytes);
             for (std::size_t tenth = 2; tenth <= 9; ++tenth) {
                 const std::size_t at = data + (bytes.size() - data) * tenth / 10;
                 for (std::size_t i = 0; i < 6; ++i)
                     bytes[at + i] = i % 2 == 0 ? 0xFF : 0x00;
             }
             return bytes;
         }},
    };
    TempFolder folder;
    const std::string path = folder.File("damaged.jpg");
    for (const Layout& layout : layouts) {
        const std::vector<std::uint8_t> sound = Encode(layout);
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(layout.name) + ", " + damage.name);
            testing_support::WriteBytes(path, damage.apply(sound));
            const Outcome desktop = DesktopOutcome(path);
            for (const bool strict : {false, true}) {
                SCOPED_TRACE(strict ? "--strict" : "without --strict");
                const Outcome fitted = FittedOutcome(path, strict);
                EXPECT_EQ(fitted.loaded, desktop.loaded);
                EXPECT_EQ(fitted.messages, desktop.messages);
                if (strict) {
                    EXPECT_EQ(fitted.warned, desktop.warned);
                }
            }
        }
    }
}

TEST(StreamingLoad, GivesTheDesktopPicturesOnTheLargePhotos) {
    const std::filesystem::path folder = TAVIREL_PHOTO_DIR;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        GTEST_SKIP() << "no photos in " << folder.string() << " (scripts/setup.sh fetches them)";
    for (const char* name : {"the-mouse.jpg", "rhythm.jpg", "string.jpg"}) {
        if (std::filesystem::exists(folder / name, error))
            ExpectBothPathsAgree((folder / name).string());
    }
}

TEST(StreamingLoad, RefusesADcValueOutOfRangeAsTheDesktopLoadDoes) {
    // A grey progressive photo of one DC scan whose every block adds the largest difference, 32767: the DC value
    // leaves the range of an int after 65539 blocks, which the library refuses, so must the streaming load, whose
    // own decoding of the scan hands that MCU to the library.
    constexpr int kWidth = 2048;
    constexpr int kHeight = 2056;  // 256 x 257 blocks
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.insert(bytes.end(), 64, 1);
    const std::vector<std::uint8_t> frame = {0xFF,        0xC2,          0x00, 0x0B, 0x08, kHeight >> 8, kHeight & 0xFF,
                                             kWidth >> 8, kWidth & 0xFF, 0x01, 0x01, 0x11, 0x00};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // One DC code, "0", of size 15.
    const std::vector<std::uint8_t> table = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0,
                                             0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 15};
    bytes.insert(bytes.end(), table.begin(), table.end());
    const std::vector<std::uint8_t> scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), scan.begin(), scan.end());
    // Each block "0" and fifteen ones, 0x7F 0xFF, the 0xFF stuffed.
    for (int block = 0; block < kWidth / 8 * (kHeight / 8); ++block)
        bytes.insert(bytes.end(), {0x7F, 0xFF, 0x00});
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    TempFolder folder;
    const std::string path = folder.File("photo.jpg");
    testing_support::WriteBytes(path, bytes);
    const Outcome desktop = DesktopOutcome(path);
    const Outcome fitted = FittedOutcome(path, false);
    EXPECT_FALSE(desktop.loaded);
    EXPECT_FALSE(fitted.loaded);
    EXPECT_EQ(fitted.messages, desktop.messages);
    EXPECT_FALSE(desktop.messages.empty());
}

TEST(StreamingLoad, FailsAsTheDesktopLoadDoes) {
    TempFolder folder;
    const std::string path = folder.File("photo.jpg");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        FittedLoad expected;
    };
    std::vector<std::uint8_t> cut = testing_support::EncodeFlatJpeg(64, 64, 10, 20, 30);
    cut.resize(100);
    const std::vector<Case> cases = {
        {"not a JPEG", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, FittedLoad::Unreadable},
        {"empty", {}, FittedLoad::Unreadable},
        {"cut before the frame", cut, FittedLoad::Unreadable},
        {"CMYK",
         testing_support::EncodeJpeg(16, 16, 4, [](int, int, std::uint8_t* out) { std::fill(out, out + 4, 9); }),
         FittedLoad::Unreadable},
        // 32000 x 1: the fitted width, 161 x 32000, is above 32767.
        {"fitted side too long", testing_support::EncodeFlatJpeg(32000, 1, 1, 2, 3), FittedLoad::CannotFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::MessageRecorder recorder;
        testing_support::WriteBytes(path, c.bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        ASSERT_TRUE(file.IsOpen());
        CRasterImage colour;
        std::int32_t width = -1;
        std::int32_t height = -1;
        EXPECT_EQ(LoadJpegFitted(file.Get(), colour, width, height), c.expected);
        EXPECT_FALSE(colour.IsValid());
    }
}

}  // namespace
