// tavirel-convert --photo-of-the-day run in-process: the day's photo, its two files byte for byte what -o writes,
// replacement of yesterday's files, and the arguments it refuses.
#include "cli/photo_of_the_day.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using namespace convert_test;

TEST(PhotoOfTheDayDate, DaysSinceTheEpochAndTheDayOfTheCycle) {
    struct Case {
        const char* date;
        std::int64_t days;
    };
    for (const Case& c :
         {Case{"1970-01-01", 0}, Case{"1969-12-31", -1}, Case{"2000-02-29", 11016}, Case{"2026-12-25", 20812},
          Case{"2100-03-01", 47541}, Case{"0001-01-01", -719162}, Case{"9999-12-31", 2932896}}) {
        std::int64_t days = 12345;
        EXPECT_TRUE(ParseDayNumber(c.date, days)) << c.date;
        EXPECT_EQ(days, c.days) << c.date;
    }
    // Not days: no 30 February, no 29 February outside leap years (2100 is none), nothing but YYYY-MM-DD.
    for (const char* bad :
         {"2026-02-30", "2100-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "2026-01-00", "0000-01-01", "2026-1-01",
          "26-01-01", "2026/01/01", "2026-01-01 ", "+026-01-01", "2026-01-0x", "today", ""}) {
        std::int64_t days = 0;
        EXPECT_FALSE(ParseDayNumber(bad, days)) << bad;
    }
    EXPECT_EQ(PhotoIndexForDay(20812, 3), 20812u % 3);
    EXPECT_EQ(PhotoIndexForDay(-1, 3), 2u);  // the day before 1970-01-01 is the last photo's
    EXPECT_EQ(PhotoIndexForDay(-719162, 7), static_cast<std::size_t>(((-719162 % 7) + 7) % 7));
    EXPECT_EQ(PhotoIndexForDay(5, 1), 0u);
}

class PhotoOfTheDay : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            photos_.push_back(folder_.File("photo" + std::to_string(i) + ".jpg"));
            // Landscape, portrait and square, so the centred window differs from the default one.
            const int sizes[][2] = {{400, 220}, {210, 380}, {300, 300}};
            WriteBytes(photos_.back(), DetailedPhoto(sizes[i][0], sizes[i][1], i + 1));
        }
    }
    std::string Site() const { return folder_.File("site"); }
    std::string Published(const char* name) const { return (folder_.Path() / "site" / "photo_sc" / name).string(); }
    // What a plain conversion with -o writes for photo with extra options.
    std::vector<std::uint8_t> Converted(const std::string& photo,
                                        const char* levels,
                                        const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"-q", "--levels", levels, "--pan", "center", "-o", reference_.File("r.prc")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(photo);
        const RunResult run = Convert(args);
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadBytes(reference_.File("r.prc"));
    }
    RunResult Publish(const std::string& date, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--photo-of-the-day", "-d", Site()};
        if (!date.empty())
            args.insert(args.end(), {"--date", date});
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), photos_.begin(), photos_.end());
        return Convert(args);
    }

    TempFolder folder_;
    TempFolder reference_;
    std::vector<std::string> photos_;
};

// Three days in a row go through the photos in the order given, and the files are those of -o with the same
// picture options.
TEST_F(PhotoOfTheDay, EachDayWritesThatDaysPhotoAsTwoConvertedFiles) {
    const std::vector<std::string> options = {"--contrast", "150", "--brightness", "100", "--note", "Day\nphoto"};
    const char* dates[] = {"2026-12-24", "2026-12-25", "2026-12-26"};
    for (int i = 0; i < 3; ++i) {
        const RunResult run = Publish(dates[i], options);
        ASSERT_EQ(run.code, 0) << run.err;
        const std::size_t index = (20811 + i) % 3;
        EXPECT_NE(run.out.find(photos_[index]), std::string::npos) << run.out;
        const std::vector<std::uint8_t> four = ReadBytes(Published("DIZA_04.PRC"));
        const std::vector<std::uint8_t> sixteen = ReadBytes(Published("DIZA_16.PRC"));
        ASSERT_FALSE(four.empty());
        EXPECT_EQ(four, Converted(photos_[index], "4", options)) << dates[i];
        EXPECT_EQ(sixteen, Converted(photos_[index], "16", options)) << dates[i];
        EXPECT_NE(four, Converted(photos_[(index + 1) % 3], "4", options));
    }
    // Only the two files: no temporary file is left in the folder.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "site" / "photo_sc"))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2u);
}

TEST_F(PhotoOfTheDay, TodayIsTheDefaultAndAGivenPanWins) {
    const std::time_t now = std::time(nullptr);
    char today[16] = {};
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    ASSERT_EQ(Publish("").code, 0);
    const std::vector<std::uint8_t> by_default = ReadBytes(Published("DIZA_16.PRC"));
    ASSERT_EQ(Publish(today).code, 0);
    EXPECT_EQ(by_default, ReadBytes(Published("DIZA_16.PRC")));

    // 2026-12-24 is photo 0, 400 x 220: a window at the left edge is not the centred one.
    ASSERT_EQ(Publish("2026-12-24", {"--pan", "0"}).code, 0);
    std::vector<std::string> args = {"-q", "--levels", "4", "--pan", "0", "-o", reference_.File("l.prc"), photos_[0]};
    ASSERT_EQ(Convert(args).code, 0);
    EXPECT_EQ(ReadBytes(Published("DIZA_04.PRC")), ReadBytes(reference_.File("l.prc")));
    EXPECT_NE(ReadBytes(Published("DIZA_04.PRC")), Converted(photos_[0], "4", {}));
}

// A day whose photo cannot be converted keeps yesterday's files as they were.
TEST_F(PhotoOfTheDay, AFailingPhotoLeavesYesterdaysFiles) {
    ASSERT_EQ(Publish("2026-12-24").code, 0);
    const std::vector<std::uint8_t> four = ReadBytes(Published("DIZA_04.PRC"));
    const std::vector<std::uint8_t> sixteen = ReadBytes(Published("DIZA_16.PRC"));
    WriteBytes(photos_[1], {0xFF, 0xD8, 0xFF, 0x00, 0x01});  // 2026-12-25's photo, cut after its first bytes

    const RunResult run = Publish("2026-12-25");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(photos_[1]), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Published("DIZA_04.PRC")), four);
    EXPECT_EQ(ReadBytes(Published("DIZA_16.PRC")), sixteen);
}

TEST_F(PhotoOfTheDay, BadArgumentsExitTwoAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* names;
    };
    const std::vector<Case> cases = {
        {{"--photo-of-the-day", "-d", Site()}, "needs at least one photo"},
        {{"--photo-of-the-day", photos_[0]}, "needs -d SITE"},
        {{"--photo-of-the-day", "-d", Site(), "--date", "2026-02-30", photos_[0]}, "--date must be a day"},
        {{"--photo-of-the-day", "-d", Site(), "--date", "yesterday", photos_[0]}, "--date must be a day"},
        {{"--photo-of-the-day", "-d", Site(), "--date", "", photos_[0]}, "'--date' needs a value"},
        {{"--photo-of-the-day", "-o", "x.prc", photos_[0]}, "-o/--output does not go with it"},
        {{"--photo-of-the-day", "-d", Site(), "--preview", "p.png", photos_[0]}, "--preview does not go"},
        {{"--photo-of-the-day", "-d", Site(), "--hotsync", "Ann", photos_[0]}, "--hotsync does not go"},
        {{"--date", "2026-01-01", photos_[0]}, "--date only goes with --photo-of-the-day"},
    };
    for (const Case& c : cases) {
        const RunResult run = Convert(c.args);
        EXPECT_EQ(run.code, 2) << c.names;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Site()));
}

// A folder stands for its own photos sorted by name, in its place among the photos given; other files and
// subfolders are not photos.
TEST_F(PhotoOfTheDay, AFolderStandsForItsPhotosByName) {
    const std::filesystem::path album = folder_.Path() / "album";
    std::filesystem::create_directories(album / "sub.jpg");
    std::filesystem::copy_file(photos_[1], album / "b.jpg");
    std::filesystem::copy_file(photos_[2], album / "A.JPEG");
    WriteBytes((album / "notes.txt").string(), {'x'});
    WriteBytes((album / "sub.jpg" / "c.jpg").string(), DetailedPhoto(200, 200, 9));
    // The cycle: photo0, then the album's A.JPEG and b.jpg; 2026-12-25 is day 20812, 20812 % 3 = 1.
    const std::vector<std::pair<const char*, std::string>> days = {{"2026-12-24", photos_[0]},
                                                                   {"2026-12-25", (album / "A.JPEG").string()},
                                                                   {"2026-12-26", (album / "b.jpg").string()}};
    for (const auto& [date, photo] : days) {
        const RunResult run = Convert({"--photo-of-the-day", "--date", date, "-d", Site(), photos_[0], album.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(" of 3: " + photo + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(ReadBytes(Published("DIZA_04.PRC")), Converted(photo, "4", {})) << date;
    }
    const std::string empty = folder_.File("empty");
    std::filesystem::create_directory(empty);
    // A folder without a photo would move every later photo to another day: it fails the day, and yesterday's
    // files stand.
    const std::vector<std::uint8_t> yesterday = ReadBytes(Published("DIZA_04.PRC"));
    const RunResult run = Convert({"--photo-of-the-day", "-d", Site(), photos_[0], empty});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, empty + ": no photo in this folder\n");
    EXPECT_EQ(ReadBytes(Published("DIZA_04.PRC")), yesterday);
}

// --fit whole goes for both files, as for a plain conversion, and with --pan it is refused.
TEST_F(PhotoOfTheDay, TakesTheWholePhoto) {
    ASSERT_EQ(Publish("2026-12-24", {"--fit", "whole"}).code, 0);
    for (const char* levels : {"4", "16"}) {
        const std::string reference = reference_.File(std::string("whole") + levels + ".prc");
        ASSERT_EQ(Convert({"-q", "--levels", levels, "--fit", "whole", "-o", reference, photos_[0]}).code, 0);
        EXPECT_EQ(ReadBytes(Published(levels == std::string("4") ? "DIZA_04.PRC" : "DIZA_16.PRC")),
                  ReadBytes(reference));
    }
    EXPECT_NE(ReadBytes(Published("DIZA_04.PRC")), Converted(photos_[0], "4", {}));
    const RunResult refused = Publish("2026-12-24", {"--fit", "whole", "--pan", "center"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--pan does not go with --fit whole"), std::string::npos) << refused.err;
}

// The site folder is made when it is missing; a file in its place is refused.
TEST_F(PhotoOfTheDay, SiteFolderIsMadeButNeverAFileInItsPlace) {
    ASSERT_EQ(Publish("2026-12-24").code, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(Published("DIZA_04.PRC")));

    std::filesystem::remove_all(Site());
    WriteBytes(Site(), {1, 2, 3});
    const RunResult run = Publish("2026-12-24");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is not a folder"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Site()), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
