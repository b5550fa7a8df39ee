// A photo's title from its file: the file name as the handheld's set shows it, or, when it shows nothing of it,
// the date the photo was taken from its Exif segment, read within its bounds whatever the bytes say.
#include "handheld_file/photo_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/exif_date.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ExifDatesPayload;

// A set of ASCII only, as narrow as a handheld's gets for these names.
bool EncodeAscii(char32_t c, std::string& bytes) {
    if (c >= 0x80)
        return false;
    bytes += static_cast<char>(c);
    return true;
}

TEST(ExifDate, TheOriginalDateElseTheFileDateInEitherByteOrder) {
    struct Case {
        std::string date_time, original, expected;
    };
    for (const bool big_endian : {false, true}) {
        for (const Case& c : {
                 Case{"2020:01:02 03:04:05", "2026:07:14 10:22:31", "2026-07-14_10.22.31"},
                 Case{"2020:01:02 03:04:05", "", "2020-01-02_03.04.05"},
                 Case{"", "1999:12:31 23:59:59", "1999-12-31_23.59.59"},
                 Case{"", "", ""},
                 // Not a date as Exif writes one: the other date, or none.
                 Case{"2020:01:02 03:04:05", "2026:07:14 10:22:3x", "2020-01-02_03.04.05"},
                 Case{"2020-01-02 03:04:05", "    :  :     :  :  ", ""},
             }) {
            SCOPED_TRACE(c.date_time + " / " + c.original);
            const std::vector<std::uint8_t> payload = ExifDatesPayload(c.date_time, c.original, big_endian);
            EXPECT_EQ(exif::ReadDateTaken(payload.data(), payload.size()), c.expected);
        }
    }
}

TEST(ExifDate, ACutOrDamagedPayloadIsReadWithinItsBounds) {
    const std::vector<std::uint8_t> payload = ExifDatesPayload("2020:01:02 03:04:05", "2026:07:14 10:22:31");
    for (std::size_t length = 0; length < payload.size(); ++length) {
        // Exactly the bytes given, on the heap, so that a read past them is seen by the sanitizers.
        const std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string date = exif::ReadDateTaken(cut.data(), cut.size());
        EXPECT_TRUE(date.empty() || date == "2020-01-02_03.04.05") << length << ": " << date;
    }
    // Offsets and counts pointing anywhere.
    for (std::size_t at = 6; at < payload.size(); ++at) {
        std::vector<std::uint8_t> damaged = payload;
        damaged[at] = 0xFF;
        exif::ReadDateTaken(damaged.data(), damaged.size());
    }
}

class PhotoTitleTest : public ::testing::Test {
  protected:
    std::string Photo(const std::string& name, const std::vector<std::uint8_t>& exif = {}) {
        std::vector<std::uint8_t> bytes = testing_support::EncodeFlatJpeg(8, 8, 10, 20, 30);
        if (!exif.empty()) {
            bytes = testing_support::WithApp1(bytes, exif);
            // Another APP1 (an XMP packet) before it, so that the walk passes segments.
            bytes = testing_support::WithApp1(bytes, std::vector<std::uint8_t>(300, 'x'));
        }
        const std::string path = folder_.File(name);
        testing_support::WriteBytes(path, bytes);
        return path;
    }
    testing_support::TempFolder folder_;
};

TEST_F(PhotoTitleTest, ANameTheSetShowsNothingOfTakesTheDateTaken) {
    const std::vector<std::uint8_t> dated = ExifDatesPayload("", "2026:07:14 10:22:31");
    struct Case {
        std::string name;
        bool exif;
        std::string title;
        bool from_date;
    };
    for (const Case& c : {
             Case{"\xE7\x8C\xAB.jpg", true, "2026-07-14_10.22.31", true},  // 猫
             Case{"\xE7\x8C\xAB\xE7\x8A\xAC.jpg", false, "__", false},     // 猫犬, no Exif: as before
             Case{"\xE7\x8C\xAB a.jpg", true, "_ a", false},               // the set shows some of it
             Case{"___.jpg", true, "___", false},                          // '_' is a character it shows
             Case{"Holiday.JPG", true, "holiday", false},
         }) {
        SCOPED_TRACE(c.name);
        const PhotoTitle title =
            TitleForPhoto(Photo(c.name, c.exif ? dated : std::vector<std::uint8_t>{}), EncodeAscii, 31);
        EXPECT_EQ(title.text, c.title);
        EXPECT_EQ(title.from_date, c.from_date);
        EXPECT_FALSE(title.cut);
    }
}

TEST_F(PhotoTitleTest, ALongNameIsCutAndSaysSo) {
    PhotoTitle title = TitleForPhoto(Photo("Summer holiday in the mountains 001.jpg"), EncodeAscii, 31);
    EXPECT_EQ(title.text, "summer holiday in the mountains");
    EXPECT_TRUE(title.cut);
    title = TitleForPhoto(Photo("Summer holiday in the mountain.jpg"), EncodeAscii, 31);
    EXPECT_EQ(title.text, "summer holiday in the mountain");
    EXPECT_FALSE(title.cut);
}

}  // namespace
