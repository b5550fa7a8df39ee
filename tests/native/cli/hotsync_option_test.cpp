// tavirel-convert's --list-users and --hotsync: against the real registry under Wine; these and the conduit options
// refused on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "native/cli/run_convert.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include "native/hotsync/desktop_fixture.h"
#endif

namespace {

using testing_support::Convert;
using testing_support::ReadBytes;
using testing_support::RunResult;
using testing_support::TempFolder;
using testing_support::WriteBytes;

std::vector<std::uint8_t> Photo() {
    return testing_support::EncodeJpeg(300, 200, 3, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x + y);
        rgb[1] = static_cast<std::uint8_t>(x * 3);
        rgb[2] = static_cast<std::uint8_t>(y * 2);
    });
}

#ifndef _WIN32

TEST(HotSyncOptions, SayTheSyncSoftwareIsAWindowsProgram) {
    TempFolder folder;
    const std::string photo = folder.File("beach.jpg");
    WriteBytes(photo, Photo());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-users"}, std::vector<std::string>{"--hotsync", "Alice", photo},
          std::vector<std::string>{"--install-conduit"}, std::vector<std::string>{"--remove-conduit"}}) {
        const RunResult run = Convert(args);
        EXPECT_EQ(run.code, 2) << args[0];
        EXPECT_NE(run.err.find(args[0]), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Windows program"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("beach.prc")));
}

#else

using testing_support::UsersDatBuilder;
using testing_support::User;
using testing_support::UsersDatUser;

class HotSyncOptions : public testing_support::DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        photo_ = photos_.File("Beach Day.jpg");
        WriteBytes(photo_, Photo());
    }

    void InstallDesktop() {
        Install(UsersDatBuilder().Add(User(1234, "Alice", "AliceF")).Add(User(-42, "Bob Smith", "BobF")).Bytes());
        MakeKey(kPilotHotSyncManagerKeyPath);
        MakeUserFolders();
    }
    // The desktop software makes each user's folder; the install folder inside it comes with the first file.
    void MakeUserFolders() {
        std::filesystem::create_directory(CorePath() + "AliceF");
        std::filesystem::create_directory(CorePath() + "BobF");
    }

    std::string InstallFolder(const std::string& folder) const { return CorePath() + folder + "\\install\\"; }

    static long Flag(const char* name) {
        CRegistryKey key(kCurrentUser, kPilotHotSyncManagerKeyPath, false);
        std::uint32_t value = 0;
        return key.IsOpen() && key.ReadNumber(value, name) == 0 ? static_cast<long>(value) : -1;
    }

    // What a plain conversion writes for the same photo and options.
    std::vector<std::uint8_t> PlainFile(std::vector<std::string> args) {
        const std::string path = reference_.File("plain.prc");
        args.insert(args.end(), {"-q", "-o", path, photo_});
        EXPECT_EQ(Convert(args).code, 0);
        return ReadBytes(path);
    }

    TempFolder photos_;
    TempFolder reference_;
    std::string photo_;
};

TEST_F(HotSyncOptions, ListUsersPrintsEveryUserInFileOrder) {
    InstallDesktop();
    const RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "0\t1234\tAlice\t" + InstallFolder("AliceF") + "\n1\t-42\tBob Smith\t" +
                           InstallFolder("BobF") + "\n");
}

TEST_F(HotSyncOptions, ListUsersNamesWhatIsMissing) {
    EXPECT_NE(Convert({"--list-users"}).err.find("Core"), std::string::npos);
    SetText(kPilotCoreKeyPath, "Other", "x");
    EXPECT_NE(Convert({"--list-users"}).err.find("\"Path\""), std::string::npos);
    SetText(kPilotCoreKeyPath, "Path", CoreFolder());
    const RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("users.dat"), std::string::npos) << run.err;
}

TEST_F(HotSyncOptions, DamagedOrUntypedDesktopFilesAreReported) {
    // A negative user count (0xFFFF) is a damaged list, not an empty one.
    Install(UsersDatBuilder().Add(User(1, "Alice", "AliceF")).Count(-1).Bytes());
    RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(CorePath() + "users.dat is damaged"), std::string::npos) << run.err;
    run = Convert({"--hotsync", "0", photo_});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;

    // A "Path" of bytes spelling the Core folder is no folder at all.
    InstallDesktop();
    const std::string folder = CoreFolder();
    ASSERT_EQ(CRegistryKey(kCurrentUser, kPilotCoreKeyPath, true)
                  .WriteBinary(folder.c_str(), static_cast<std::uint32_t>(folder.size() + 1), "Path"),
              0);
    run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("\"Path\" value naming"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not text"), std::string::npos) << run.err;
}

// Control characters in a name reach neither the listing's columns nor the terminal; the queue uses the name and
// folder as stored.
TEST_F(HotSyncOptions, ControlCharactersInNamesAreShownEscaped) {
    const std::string hostile = "Eve\tR\rL\n\x1b[31m\x07";
    // Windows allows no control character in a file name, so only the second user's folder name holds one.
    Install(UsersDatBuilder().Add(User(5, hostile, "EveF")).Add(User(6, "Ctl", "C\x01" "F")).Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    std::filesystem::create_directory(CorePath() + "EveF");
    const std::string shownName = "Eve\\tR\\rL\\n\\x1B[31m\\x07";
    RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "0\t5\t" + shownName + "\t" + InstallFolder("EveF") + "\n1\t6\tCtl\t" +
                           InstallFolder("C\\x01F") + "\n");

    run = Convert({"--hotsync", hostile, photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("queued for " + shownName + " in " + InstallFolder("EveF")), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find_first_of("\t\r\x1b\x07"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("EveF") + "beach day.prc"));
    EXPECT_EQ(Flag("install5"), 1);

    run = Convert({"--hotsync", "Mallory\x1b[2J", photo_});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("'Mallory\\x1B[2J'"), std::string::npos) << run.err;
}

TEST_F(HotSyncOptions, QueuesTheFileForTheUserByNameOrIndex) {
    InstallDesktop();
    const std::vector<std::uint8_t> expected = PlainFile({"--levels", "16"});
    for (const char* user : {"Bob Smith", "1"}) {
        std::filesystem::remove_all(InstallFolder("BobF"));
        const RunResult run = Convert({"--levels", "16", "--hotsync", user, photo_});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(ReadBytes(InstallFolder("BobF") + "beach day.prc"), expected) << user;
        EXPECT_EQ(Flag("install-42"), 1);
        EXPECT_EQ(Flag("install1234"), -1);
        EXPECT_NE(run.out.find("queued for Bob Smith"), std::string::npos) << run.out;
    }
    // Queued only: nothing is left beside the photo or in the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(photos_.File("Beach Day.prc")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "beach day.prc"));
}

TEST_F(HotSyncOptions, KeepsTheFileWhereOutputOptionsSay) {
    InstallDesktop();
    TempFolder kept;
    const RunResult run = Convert({"-q", "-d", kept.Path().string(), "--hotsync", "Alice", photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(kept.File("Beach Day.prc")), ReadBytes(InstallFolder("AliceF") + "beach day.prc"));
}

TEST_F(HotSyncOptions, TitleCannotLeaveTheTemporaryFolder) {
    InstallDesktop();
    const std::string title = "..\\up/here:now?";
    const RunResult run = Convert({"-q", "--title", title, "--hotsync", "Alice", photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::uint8_t> bytes = ReadBytes(InstallFolder("AliceF") + ".._up_here_now_.prc");
    // The database name inside is still the title as typed.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(title.size())), title);
}

TEST_F(HotSyncOptions, UnknownUserIsAnErrorBeforeAnyConversion) {
    InstallDesktop();
    const RunResult run = Convert({"-d", reference_.Path().string(), "--hotsync", "Carol", photo_});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("'Carol'"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(reference_.File("Beach Day.prc")));
}

TEST_F(HotSyncOptions, MissingHotSyncManagerKeyIsReportedAndNotCreated) {
    Install(UsersDatBuilder().Add(User(7, "Alice", "AliceF")).Bytes());
    MakeUserFolders();
    const RunResult run = Convert({"-q", "--hotsync", "Alice", photo_});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("install flag"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("AliceF") + "beach day.prc"));
    EXPECT_FALSE(CRegistryKey(kCurrentUser, kPilotHotSyncManagerKeyPath, false).IsOpen());
}

#endif

}  // namespace
