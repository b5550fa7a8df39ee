// The handheld image file's bytes: header, resource list, Pref, Note padding, bitmap header and packed pixels.
#include "handheld_file/image_file_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handheld_file/image_file_layout.h"
#include "support/temp_folder.h"

namespace {

using namespace image_file;
using testing_support::ReadBytes;
using testing_support::TempFolder;

// A converted-style raster: 32 bits per pixel, the grey value in byte 0 (the colour bytes get junk, which the
// writer must ignore).
void MakeGrey(CRasterImage& raster, int width, int height, const std::function<std::uint8_t(int x, int y)>& grey) {
    // A fatal assertion can only stand in a function that returns void, so the raster comes back
    // through the reference. A failure here ends this helper alone, not the test that called it.
    ASSERT_TRUE(raster.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32));
    for (int y = 0; y < height; ++y) {
        // Each row starts at a multiple of the stride, not of width * 4, so rows that carry
        // padding are filled correctly too.
        std::uint8_t* row = raster.GetBits() + static_cast<std::size_t>(y) * raster.GetStride();
        for (int x = 0; x < width; ++x) {
            row[x * 4] = grey(x, y);
            row[x * 4 + 1] = 0xA5;
            row[x * 4 + 2] = 0x5A;
            row[x * 4 + 3] = 0xC3;
        }
    }
}

// There is no bounds check here, so a test has to assert the size of the file before it reads a
// word from it.
std::uint32_t Big32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return GetBig32(bytes.data() + at);
}

// Outcome of one write. The bytes are kept whether or not it succeeded, so the refusal test can
// measure what was left on disk.
struct Written {
    bool ok = false;
    std::string error;
    std::vector<std::uint8_t> bytes;
};

// Writes into a fresh folder and reads the file back before that folder goes out of scope. The
// fixed name picture.prc is what the refusal test looks for in the error text.
Written Write(const std::string& title,
              const std::string& note,
              std::int16_t depth,
              const CRasterImage& converted,
              std::int32_t pan_x = 0,
              std::int32_t pan_y = 0) {
    TempFolder folder;
    const std::string path = folder.File("picture.prc");
    Written result;
    result.ok = WriteImageFile(path.c_str(), title, note, depth, converted, pan_x, pan_y, result.error);
    result.bytes = ReadBytes(path);
    return result;
}

class ImageFileWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        // White, and one pixel larger each way than the 160 x 160 window, so a pan of 2 already
        // runs past the edge (2 + 160 = 162).
        MakeGrey(square_, 161, 161, [](int, int) { return std::uint8_t{255}; });
    }
    CRasterImage square_;
};

TEST_F(ImageFileWriter, HeaderResourceListAndBitmapHeader) {
    const Written file = Write("sunset at noon", "", kDepth16Levels, square_);
    ASSERT_TRUE(file.ok) << file.error;
    const std::vector<std::uint8_t>& b = file.bytes;
    // The 152 fixed bytes are 78 of header, 30 of resource list, 12 of Pref and 32 of bitmap
    // header. An empty note adds 2, and 160 rows of 80 bytes follow, 12954 in all.
    ASSERT_EQ(b.size(), 152u + 2 + 160 * 80);

    // Reading the field as a C string stops at its first zero. The title has 14 characters, so the
    // loop below checks the other 18 bytes of the 32-byte field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "sunset_at_noon");
    for (std::size_t i = 14; i < 32; ++i)
        EXPECT_EQ(b[i], 0) << i;
    // The dates are compared as constants too: the writer must give the same bytes on every run,
    // whatever the clock says.
    const std::vector<std::uint8_t> fixed(b.begin() + 32, b.begin() + 78);
    const std::vector<std::uint8_t> expected_fixed = {
        0x00, 0x01, 0x00, 0x01,                          // attributes, version
        0x36, 0x0A, 0x23, 0xA8, 0x36, 0x0A, 0x23, 0xB8,  // creation and modification dates
        0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    // backup, modification number, app info, sort info
        'Q',  'r',  'p',  'x',  'Q',  'r',  't',  'h',  // type, creator
        0,    0,    0,    0,    0,    0,    0,    0,    // unique-ID seed, next resource list
        0x00, 0x03};                                    // number of resources
    EXPECT_EQ(fixed, expected_fixed);

    // Three entries of 10 bytes: a 4-byte type, a 2-byte number and a 4-byte big-endian offset.
    // Each offset is the previous one plus that resource's size: 108 + 12 = 120, then 120 + 2 =
    // 122.
    const std::vector<std::uint8_t> list(b.begin() + 78, b.begin() + 108);
    const std::vector<std::uint8_t> expected_list = {
        'P', 'r', 'e', 'f', 0x04, 0x4C, 0, 0, 0, 108,  // 1100 at 108
        'N', 'o', 't', 'e', 0x04, 0xB0, 0, 0, 0, 120,  // 1200 at 120
        'P', 'B', 'm', 'p', 0x03, 0xE8, 0, 0, 0, 122,  // 1000 at 122
    };
    EXPECT_EQ(list, expected_list);

    EXPECT_EQ(Big32(b, 108), 0x08000000u);
    EXPECT_EQ(Big32(b, 112), 0u);
    // The third Pref word is 0 for an empty note, although the Note resource still takes two
    // bytes.
    EXPECT_EQ(Big32(b, 116), 0u);
    EXPECT_EQ(b[120], 0);
    EXPECT_EQ(b[121], 0);

    // With a 2-byte Note the bitmap header runs from 122 to 153 and the pixels start at 154. Byte
    // 27 of this header ends the row size (80) and byte 28 is the depth (4).
    const std::vector<std::uint8_t> bitmap(b.begin() + 122, b.begin() + 154);
    const std::vector<std::uint8_t> expected_bitmap = {0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 160,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 80,  4, 0, 0, 0};
    EXPECT_EQ(bitmap, expected_bitmap);
    // All white: every packed byte is 0 (the handheld's white).
    for (std::size_t i = 154; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST_F(ImageFileWriter, TitleIsCutTo31BytesAndBlanksBecomeUnderscores) {
    struct Case {
        std::string title;
        std::string name;
    };
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // Only 31 bytes are kept, so the 32-byte field always ends in a zero. Each space becomes its
    // own underscore, a run is not merged, and a tab stays as it is.
    for (const Case& c : {Case{"", ""}, Case{forty, forty.substr(0, 31)}, Case{"a b\tc  d", "a_b\tc__d"},
                          Case{std::string(31, ' ') + "tail", std::string(31, '_')}}) {
        const Written file = Write(c.title, "", kDepth4Levels, square_);
        ASSERT_TRUE(file.ok) << file.error;
        // Comparing all 32 bytes also catches stray data behind the name.
        const std::string field(file.bytes.begin(), file.bytes.begin() + 32);
        EXPECT_EQ(field, c.name + std::string(32 - c.name.size(), '\0')) << c.title;
    }
}

TEST_F(ImageFileWriter, NoteIsPaddedToAnEvenSize) {
    struct Case {
        std::size_t length;  // bytes given
        std::size_t stored;  // bytes of text kept
        std::size_t size;    // N
        std::uint32_t pref;  // third Pref word
    };
    // N is the kept text plus a closing zero, rounded up to even: 2 bytes need 3 and take 4, while
    // 3 bytes take exactly 4. Text is kept up to 255 bytes, so 300 gives 256 as well. The Pref
    // word equals N except for an empty note, where it is 0.
    for (const Case& c : {Case{0, 0, 2, 0}, Case{1, 1, 2, 2}, Case{2, 2, 4, 4}, Case{3, 3, 4, 4},
                          Case{255, 255, 256, 256}, Case{300, 255, 256, 256}}) {
        std::string note;
        for (std::size_t i = 0; i < c.length; ++i)
            note.push_back(static_cast<char>('a' + i % 26));
        for (std::int16_t depth : {kDepth4Levels, kDepth16Levels}) {
            const Written file = Write("t", note, depth, square_);
            ASSERT_TRUE(file.ok) << file.error;
            const std::vector<std::uint8_t>& b = file.bytes;
            ASSERT_EQ(b.size(), 152 + c.size + 160 * RowBytes(depth)) << c.length;
            // FileSize takes the length of the kept text and does the padding itself, so it is not
            // given N.
            EXPECT_EQ(b.size(), FileSize(c.stored, depth));
            EXPECT_EQ(Big32(b, 116), c.pref) << c.length;
            // 78 + 20 + 6 is the offset field of the third list entry: the bitmap has to move with
            // the note, to 376 for the longest one.
            EXPECT_EQ(Big32(b, 78 + 20 + 6), 120 + c.size) << c.length;
            EXPECT_EQ(std::string(b.begin() + 120, b.begin() + 120 + static_cast<std::ptrdiff_t>(c.stored)),
                      note.substr(0, c.stored));
            // At least one zero always follows the text, and two when its length is even.
            for (std::size_t i = 120 + c.stored; i < 120 + c.size; ++i)
                EXPECT_EQ(b[i], 0) << c.length << " at " << i;
            EXPECT_EQ(b[120 + c.size + 27], RowBytes(depth));
            EXPECT_EQ(b[120 + c.size + 28], depth);
        }
    }
}

TEST_F(ImageFileWriter, PacksLevelsInvertedFromTheHighBitsDown) {
    struct Case {
        std::int16_t depth;
        std::vector<std::uint8_t> greys;  // the first pixels of row 0
        std::uint8_t byte;                // the first packed byte
    };
    // The top bits of a grey give its level, which is then inverted, and the first pixel lands in
    // the highest bits. At 16 levels 0x9F, 0x30 are levels 9 and 3, inverted 6 and 12, so 0x6C. At
    // 4 levels 192, 255, 64, 63 are 3, 3, 1, 0, inverted 0, 0, 2, 3, so 0x0B.
    for (const Case& c :
         {Case{kDepth16Levels, {255, 0}, 0x0F}, Case{kDepth16Levels, {255, 255}, 0x00},
          Case{kDepth16Levels, {0, 0}, 0xFF}, Case{kDepth16Levels, {0x9F, 0x30}, 0x6C},
          Case{kDepth4Levels, {255, 170, 85, 0}, 0x1B}, Case{kDepth4Levels, {192, 255, 64, 63}, 0x0B}}) {
        CRasterImage converted;
        MakeGrey(converted, 161, 161, [&](int x, int y) {
            return y == 0 && x < static_cast<int>(c.greys.size()) ? c.greys[static_cast<std::size_t>(x)]
                                                                  : std::uint8_t{255};
        });
        // The 0xEE filling is no valid result for these pictures, so a byte the packer skipped
        // would show.
        std::vector<std::uint8_t> packed(PixelDataSize(c.depth), 0xEE);
        ASSERT_TRUE(PackWindow(converted, 0, 0, c.depth, packed.data(), packed.size()));
        EXPECT_EQ(packed[0], c.byte) << int{c.depth};
        EXPECT_EQ(packed[1], 0);

        const Written file = Write("t", "", c.depth, converted);
        ASSERT_TRUE(file.ok) << file.error;
        // The file must hold exactly what PackWindow produced, with nothing after it.
        EXPECT_EQ(std::vector<std::uint8_t>(file.bytes.begin() + 154, file.bytes.end()), packed);
    }
}

TEST_F(ImageFileWriter, WritesTheWindowAtThePan) {
    // Landscape: grey = column, so file column 0 must come from column 20. Portrait: grey = row.
    CRasterImage landscape;
    // Columns past 255 wrap in the cast, so column 284 has grey 28.
    MakeGrey(landscape, 286, 161, [](int x, int) { return static_cast<std::uint8_t>(x); });
    std::vector<std::uint8_t> packed(PixelDataSize(kDepth16Levels));
    ASSERT_TRUE(PackWindow(landscape, 20, 0, kDepth16Levels, packed.data(), packed.size()));
    // Columns 20 and 21 are greys 0x14 and 0x15, both level 1, which makes 0x11 before inversion.
    EXPECT_EQ(packed[0], static_cast<std::uint8_t>(~0x11));   // columns 20, 21
    EXPECT_EQ(packed[79], static_cast<std::uint8_t>(~0xBB));  // columns 178, 179
    EXPECT_EQ(packed[159 * 80], packed[0]);                   // every row alike
    // 126 is the last pan that fits: 126 + 160 = 286, the full width.
    ASSERT_TRUE(PackWindow(landscape, 126, 0, kDepth16Levels, packed.data(), packed.size()));
    EXPECT_EQ(packed[79], static_cast<std::uint8_t>(~0x11));  // columns 284, 285 wrap to 28, 29

    CRasterImage portrait;
    MakeGrey(portrait, 161, 286, [](int, int y) { return static_cast<std::uint8_t>(y); });
    const Written file = Write("t", "", kDepth4Levels, portrait, 0, 70);
    ASSERT_TRUE(file.ok) << file.error;
    const std::size_t pixels = 154;
    // A row is 40 bytes at 4 levels. Row 70 is grey 70, level 1, and four pixels of level 1 make
    // 0x55. The level changes at grey 128, which is file row 58 with a pan of 70.
    EXPECT_EQ(file.bytes[pixels], static_cast<std::uint8_t>(~0x55));             // row 70: level 1
    EXPECT_EQ(file.bytes[pixels + 57 * 40], static_cast<std::uint8_t>(~0x55));   // row 127: still level 1
    EXPECT_EQ(file.bytes[pixels + 58 * 40], static_cast<std::uint8_t>(~0xAA));   // row 128: level 2
    EXPECT_EQ(file.bytes[pixels + 159 * 40], static_cast<std::uint8_t>(~0xFF));  // row 229: level 3
}

TEST_F(ImageFileWriter, ReplacesAnExistingFile) {
    TempFolder folder;
    const std::string path = folder.File("old.prc");
    // The old file is far longer than the new one (6554 bytes), so any leftover tail would show in
    // the size.
    testing_support::WriteBytes(path, std::vector<std::uint8_t>(40000, 0x77));
    std::string error;
    ASSERT_TRUE(WriteImageFile(path.c_str(), "x", "", kDepth4Levels, square_, 0, 0, error)) << error;
    EXPECT_EQ(ReadBytes(path).size(), FileSize(0, kDepth4Levels));
}

TEST_F(ImageFileWriter, FileThatCannotBeCreatedNamesTheFile) {
    TempFolder folder;
    // The subfolder is never created, so opening the file has to fail.
    const std::string path = folder.File("missing") + "/picture.prc";
    std::string error;
    EXPECT_FALSE(WriteImageFile(path.c_str(), "x", "", kDepth4Levels, square_, 0, 0, error));
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    // The margin is more than the two quotes around the path, so an error that merely repeats the
    // path fails.
    EXPECT_GT(error.size(), path.size() + 16) << "the cause is missing: " << error;
}

// Nothing to pack: the file ends after the Note, as the desktop program leaves it, but the caller hears of it.
TEST_F(ImageFileWriter, RefusesToPackWhatIsNotThere) {
    CRasterImage empty;
    CRasterImage grey8;
    // The size is right, so the pixel depth is the only ground for refusal.
    ASSERT_TRUE(grey8.Create(161, 161, 8));
    struct Case {
        const CRasterImage* converted;
        std::int32_t pan_x, pan_y;
        std::int16_t depth;
        const char* cause;
    };
    // Each case breaks one condition and leaves the others valid, so the cause in the message
    // shows which check refused it.
    for (const Case& c :
         {Case{&empty, 0, 0, kDepth4Levels, "no converted picture"}, Case{&grey8, 0, 0, kDepth4Levels, "not a 32-bit"},
          Case{&square_, 2, 0, kDepth16Levels, "outside the 161 x 161"}, Case{&square_, 0, 2, kDepth4Levels, "outside"},
          Case{&square_, -2, 0, kDepth4Levels, "outside"}, Case{&square_, 0, -1, kDepth4Levels, "outside"},
          Case{&square_, 0, 0, 3, "depth 3"}}) {
        const Written file = Write("t", "abc", c.depth, *c.converted, c.pan_x, c.pan_y);
        EXPECT_FALSE(file.ok);
        EXPECT_NE(file.error.find(c.cause), std::string::npos) << file.error;
        EXPECT_NE(file.error.find("picture.prc"), std::string::npos) << file.error;
        EXPECT_EQ(file.bytes.size(), 124u) << file.error;  // header, list, Pref and a 4-byte Note

        // The buffer is big enough for either valid depth, so its size cannot be the reason for
        // the refusal. The filling shows that a refused call leaves the first byte alone.
        std::vector<std::uint8_t> packed(PixelDataSize(kDepth16Levels), 0xEE);
        EXPECT_FALSE(PackWindow(*c.converted, c.pan_x, c.pan_y, c.depth, packed.data(), packed.size()));
        EXPECT_EQ(packed[0], 0xEE);
    }
    // One byte short of the 12800 needed, with everything else valid: the packer must refuse
    // instead of writing past the end.
    std::vector<std::uint8_t> small(PixelDataSize(kDepth16Levels) - 1);
    EXPECT_FALSE(PackWindow(square_, 0, 0, kDepth16Levels, small.data(), small.size()));
}

}  // namespace
