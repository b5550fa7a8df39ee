// The names a run's photos get on the handheld, which keeps one database per name: never the same twice, a cut
// or a clash said on standard error, and the date a photo was taken where its name has nothing to show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/convert_run.h"

namespace {

using namespace convert_test;

// The database name stored in a handheld file: its first 32 bytes up to the zero.
std::string StoredName(const std::string& path) {
    const std::vector<std::uint8_t> file = ReadBytes(path);
    if (file.size() < 32)
        return "(no file)";
    return std::string(reinterpret_cast<const char*>(file.data()));
}

class DatabaseNames : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(Out()); }
    std::string Add(const std::string& name, const std::vector<std::uint8_t>& exif = {}) {
        std::vector<std::uint8_t> bytes = DetailedPhoto(200, 170);
        if (!exif.empty())
            bytes = testing_support::WithApp1(bytes, exif);
        const std::string path = folder_.File(name);
        WriteBytes(path, bytes);
        return path;
    }
    std::string Out() const { return folder_.File("out"); }
    std::string Output(const std::string& name) const { return folder_.File("out/" + name + ".prc"); }
    TempFolder folder_;
};

TEST_F(DatabaseNames, ALaterPhotoOfTheSameNameGetsASuffixAndAWarning) {
    // 猫, 犬 and 鳥: Windows-1252 holds none of them, and no Exif date stands in.
    const std::string cat = Add("\xE7\x8C\xAB.jpg");
    const std::string dog = Add("\xE7\x8A\xAC.jpg");
    const std::string bird = Add("\xE9\xB3\xA5.jpg");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const RunResult run = Convert({"-q", "-j", jobs, "-d", Out(), cat, dog, bird});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(StoredName(Output("\xE7\x8C\xAB")), "_");
        EXPECT_EQ(StoredName(Output("\xE7\x8A\xAC")), "_2");
        EXPECT_EQ(StoredName(Output("\xE9\xB3\xA5")), "_3");
        EXPECT_EQ(run.err, dog + ": the name \"_\" on the handheld is also " + cat +
                               "'s; this photo is named \"_2\"\n" + bird + ": the name \"_\" on the handheld is also " +
                               cat + "'s; this photo is named \"_3\"\n");
    }
}

TEST_F(DatabaseNames, ACutTitleIsSaidAndTheSuffixFitsTheThirtyOneBytes) {
    const std::string first = Add("Summer holiday in the mountains 001.jpg");
    const std::string second = Add("Summer holiday in the mountains 002.jpg");
    const RunResult run = Convert({"-q", "-d", Out(), first, second});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredName(Output("Summer holiday in the mountains 001")), "summer_holiday_in_the_mountains");
    EXPECT_EQ(StoredName(Output("Summer holiday in the mountains 002")), "summer_holiday_in_the_mountai_2");
    const std::string cut = ": the title is cut to 31 bytes on the handheld: \"summer_holiday_in_the_mountains\"\n";
    EXPECT_EQ(run.err, first + cut + second + cut + second +
                           ": the name \"summer_holiday_in_the_mountains\" on the handheld is also " + first +
                           "'s; this photo is named \"summer_holiday_in_the_mountai_2\"\n");
}

TEST_F(DatabaseNames, OneTitleForSeveralPhotosIsMadeUniqueToo) {
    const std::vector<std::string> photos = {Add("a.jpg"), Add("b.jpg"), Add("c.jpg")};
    const RunResult run = Convert({"-q", "--title", "Beach day", "-d", Out(), photos[0], photos[1], photos[2]});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredName(Output("a")), "Beach_day");
    EXPECT_EQ(StoredName(Output("b")), "Beach_day_2");
    EXPECT_EQ(StoredName(Output("c")), "Beach_day_3");
    // A photo of the same name as an earlier one's suffixed name is made unique against it as well.
    const std::string named = Add("beach day_2.jpg");
    const RunResult again = Convert({"-q", "-d", Out(), photos[0], named, Add("beach day.jpg")});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(StoredName(Output("beach day_2")), "beach_day_2");
    EXPECT_EQ(StoredName(Output("beach day")), "beach_day");
}

TEST_F(DatabaseNames, ANameWithNothingToShowTakesTheDateTaken) {
    const std::vector<std::uint8_t> exif =
        testing_support::ExifDatesPayload("2020:01:01 00:00:00", "2026:07:14 10:22:31");
    const std::string cat = Add("\xE7\x8C\xAB.jpg", exif);
    const std::string dog = Add("\xE7\x8A\xAC.jpg", exif);
    const RunResult run = Convert({"-q", "-d", Out(), cat, dog});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredName(Output("\xE7\x8C\xAB")), "2026-07-14_10.22.31");
    EXPECT_EQ(StoredName(Output("\xE7\x8A\xAC")), "2026-07-14_10.22.31_2");
    // A --title is the title, whatever the photo's date.
    const RunResult titled = Convert({"-q", "--title", "x", "-o", folder_.File("x.prc"), cat});
    ASSERT_EQ(titled.code, 0) << titled.err;
    EXPECT_EQ(StoredName(folder_.File("x.prc")), "x");
}

}  // namespace
