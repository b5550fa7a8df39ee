// tavirel-convert's --list-users and --hotsync: against the real registry under Wine; these and the conduit options
// refused on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "native/hotsync/desktop_fixture.h"
#include "platform/system_text.h"
#endif

namespace {

using namespace convert_test;

#ifndef _WIN32

// The photo is a good one, so the refusal comes from the option alone: exit code 2, with standard
// error naming the option as typed and saying it needs a Windows program.
TEST(HotSyncOptions, SayTheSyncSoftwareIsAWindowsProgram) {
    TempFolder folder;
    const std::string photo = folder.File("beach.jpg");
    WriteBytes(photo, DetailedPhoto(300, 200));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-users"}, std::vector<std::string>{"--hotsync", "Alice", photo},
          std::vector<std::string>{"--install-conduit"}, std::vector<std::string>{"--remove-conduit"},
          std::vector<std::string>{"--photo-source", folder.Path().string()}}) {
        const RunResult run = Convert(args);
        EXPECT_EQ(run.code, 2) << args[0];
        EXPECT_NE(run.err.find(args[0]), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Windows program"), std::string::npos) << run.err;
    }
    // The --hotsync case is the one given a photo, and it has to stop before converting it; an
    // output file here would mean the option was looked at too late.
    EXPECT_FALSE(std::filesystem::exists(folder.File("beach.prc")));
}

#else

using testing_support::User;
using testing_support::UsersDatBuilder;
using testing_support::UsersDatUser;

// Holds one photo and helpers for laying out the desktop software's data. SetUp writes no
// users.dat and no manager key itself: a test calls InstallDesktop or builds its own variant,
// which lets some tests start with pieces absent.
class HotSyncOptions : public testing_support::DesktopFixture {
  protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        // Capitals and a space make the two output names tell apart: a kept file is "Beach
        // Day.prc" after the photo, a queued one "beach day.prc".
        photo_ = photos_.File("Beach Day.jpg");
        WriteBytes(photo_, DetailedPhoto(300, 200));
    }

    // Order and ids matter to the tests: Alice is index 0 and Bob Smith index 1, and Bob's
    // negative id shows that ids are signed in the listing and in the flag's name, "install-42".
    // The manager key has to be there already, since queueing sets its flag in it and does not
    // create it.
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

    // Ends in a backslash, both because the listing prints it so and because tests append a file
    // name directly.
    std::string InstallFolder(const std::string& folder) const { return CorePath() + folder + "\\install\\"; }

    // Gives the number stored under the name, or -1 when the key or the value is missing, so a
    // test can tell a user who was never flagged from one whose flag is 1.
    static long Flag(const char* name) {
        CRegistryKey key(kCurrentUser, kPilotHotSyncManagerKeyPath, false);
        std::uint32_t value = 0;
        return key.IsOpen() && key.ReadNumber(value, name) == 0 ? static_cast<long>(value) : -1;
    }

    // What a plain conversion writes for the same photo and options.
    std::vector<std::uint8_t> PlainFile(std::vector<std::string> args) {
        // The options are taken by value and extended, giving for example --levels 16 -q -o
        // plain.prc PHOTO. Each call overwrites the same file, so the bytes are read before
        // returning. A failed run is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        const std::string path = reference_.File("plain.prc");
        args.insert(args.end(), {"-q", "-o", path, photo_});
        EXPECT_EQ(Convert(args).code, 0);
        return ReadBytes(path);
    }

    TempFolder photos_;
    // Apart from the photo's folder, so that a reference file or a -d result is not mistaken for
    // something left beside the photo.
    TempFolder reference_;
    std::string photo_;
};

TEST_F(HotSyncOptions, ListUsersPrintsEveryUserInFileOrder) {
    InstallDesktop();
    const RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Four columns parted by tabs: index, id, name, install folder. The install folders do not
    // exist yet, only the user folders above them, and are listed all the same.
    EXPECT_EQ(run.out,
              "0\t1234\tAlice\t" + InstallFolder("AliceF") + "\n1\t-42\tBob Smith\t" + InstallFolder("BobF") + "\n");
}

// Each step supplies what the previous error asked for, so the order counts: first no Core key,
// then a key without "Path", then a "Path" to a folder that has no users.dat.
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
    // An index needs the list just as a name does. The exit code is 1 because the desktop's data
    // is at fault; a user who is not in a sound list gives 2.
    run = Convert({"--hotsync", "0", photo_});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;

    // A "Path" of bytes spelling the Core folder is no folder at all.
    InstallDesktop();
    // A sound users.dat is back in place, so only the type of "Path" is wrong. The size plus one
    // takes in the closing zero, making the bytes the same as those of a text value.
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
    // Tab, CR and LF are to be shown as \t, \r and \n, other control characters as \x and two
    // capital hex digits: 0x1B becomes \x1B. The second user's folder below is split into two
    // literals because "\x01F" would be read as a single hex escape.
    const std::string hostile = "Eve\tR\rL\n\x1b[31m\x07";
    // Windows allows no control character in a file name, so only the second user's folder name holds one.
    Install(UsersDatBuilder()
                .Add(User(5, hostile, "EveF"))
                .Add(User(6, "Ctl",
                          "C\x01"
                          "F"))
                .Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    // Only Eve gets a folder, since the other user is listed but never queued for.
    std::filesystem::create_directory(CorePath() + "EveF");
    const std::string shownName = "Eve\\tR\\rL\\n\\x1B[31m\\x07";
    RunResult run = Convert({"--list-users"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "0\t5\t" + shownName + "\t" + InstallFolder("EveF") + "\n1\t6\tCtl\t" + InstallFolder("C\\x01F") + "\n");

    run = Convert({"--hotsync", hostile, photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("queued for " + shownName + " in " + InstallFolder("EveF")), std::string::npos) << run.out;
    // The newline is left out of the searched set because the program's own lines end in one.
    EXPECT_EQ(run.out.find_first_of("\t\r\x1b\x07"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("EveF") + "beach day.prc"));
    EXPECT_EQ(Flag("install5"), 1);

    // A name that matches no user is echoed in the error, so it needs the same escaping; this one
    // carries the terminal sequence that clears the screen.
    run = Convert({"--hotsync", "Mallory\x1b[2J", photo_});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("'Mallory\\x1B[2J'"), std::string::npos) << run.err;
}

TEST_F(HotSyncOptions, QueuesTheFileForTheUserByNameOrIndex) {
    InstallDesktop();
    const std::vector<std::uint8_t> expected = PlainFile({"--levels", "16"});
    for (const char* user : {"Bob Smith", "1"}) {
        // Clears the first pass's result, so that the pass by index has to make the install folder
        // and the file again.
        std::filesystem::remove_all(InstallFolder("BobF"));
        const RunResult run = Convert({"--levels", "16", "--hotsync", user, photo_});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(ReadBytes(InstallFolder("BobF") + "beach day.prc"), expected) << user;
        // The flag's name is "install" followed by the user's id, not the index or the name;
        // Alice's must stay unset.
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
    // Same bytes under two names: the kept file follows the photo's spelling, the queued one the
    // title.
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

TEST_F(HotSyncOptions, StrictQueuesNothingForACutPhoto) {
    InstallDesktop();
    const std::vector<std::uint8_t> whole = DetailedPhoto(300, 200);
    // Half the file keeps the start of the JPEG but loses the end of its image data, which brings
    // the library's warning that --strict turns into a failure.
    WriteBytes(photo_, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    const RunResult run = Convert({"--strict", "--hotsync", "Alice", photo_});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(photo_ + ": --strict: the JPEG library warned"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(InstallFolder("AliceF") + "beach day.prc"));
    EXPECT_EQ(Flag("install1234"), -1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "beach day.prc"));
}

// The user is looked up first: the -d folder would hold the photo's file if the conversion had run
// before the name was refused.
TEST_F(HotSyncOptions, UnknownUserIsAnErrorBeforeAnyConversion) {
    InstallDesktop();
    const RunResult run = Convert({"-d", reference_.Path().string(), "--hotsync", "Carol", photo_});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("'Carol'"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(reference_.File("Beach Day.prc")));
}

// Text in the ANSI code page, or empty when the code page has no exact letter for a character of it.
std::string Ansi(const wchar_t* text) {
    // Without WC_NO_BEST_FIT_CHARS a code page lacking ü could quietly give a plain u; with it the
    // default character is used and lossy is set. The length of -1 makes the call convert the
    // closing zero too, so out is a complete string.
    BOOL lossy = FALSE;
    char out[MAX_PATH] = {};
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, out, sizeof out, nullptr, &lossy);
    return length > 0 && !lossy ? std::string(out) : std::string();
}

// A folder of that name does not count as a file.
bool AnsiFileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Folders made and written through the ANSI calls alone (std::filesystem would give UTF-8 names), removed again
// in reverse order.
class AnsiTree {
  public:
    explicit AnsiTree(std::string root) { Folder(root); }
    ~AnsiTree() {
        // Parents are recorded before what is in them, and RemoveDirectoryA takes only empty
        // folders, so the walk goes backwards. It fails on a file, which is then left to
        // DeleteFileA.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (!RemoveDirectoryA(it->c_str()))
                DeleteFileA(it->c_str());
        }
    }
    // The reference points into made_ and may dangle after the next Folder, File or Expect, so
    // callers copy the string.
    const std::string& Folder(const std::string& path) {
        CreateDirectoryA(path.c_str(), nullptr);
        made_.push_back(path);
        return made_.back();
    }
    // Returns nothing because ASSERT_NE needs a void function. The handle is opened without
    // sharing and must be closed before the program can read the file.
    void File(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        made_.push_back(path);
    }
    void Expect(const std::string& path) { made_.push_back(path); }  // a file the program makes, removed here too

  private:
    std::vector<std::string> made_;
};

// The photo, the -d folder, the temporary folder, the Core folder and the user's install folder all have
// Latin-1 letters. What the sync software stores (the Core path, the names in users.dat) is read in the code page;
// everything else arrives, is printed and reaches the system in UTF-8 and the wide calls.
TEST_F(HotSyncOptions, LatinOneNamesOfTheSyncSoftwareAreReadInTheCodePage) {
    const std::string umlaut = Ansi(L"\u00fc"), e_acute = Ansi(L"\u00e9"), a_umlaut = Ansi(L"\u00e4");
    if (umlaut.empty() || e_acute.empty() || a_umlaut.empty())
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no Latin-1 letters";
    char base[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
    // The process id keeps runs going on at the same time out of each other's folders.
    const std::string root = std::string(base) + "tavirel-caf" + e_acute + "-" + std::to_string(GetCurrentProcessId());
    AnsiTree tree(root);
    const std::string photos = tree.Folder(root + "\\Fot" + umlaut + "s");
    const std::string output = tree.Folder(root + "\\Ausgab" + e_acute);
    const std::string temporary = tree.Folder(root + "\\Temp_J" + umlaut + "rgen");
    const std::string core = tree.Folder(root + "\\C" + umlaut + "re");
    const std::string user = "J" + umlaut + "rgen";
    const std::string userFolder = tree.Folder(core + "\\J" + umlaut + "rgenF");
    // Made ahead of the run so that the tree knows the folder and can remove it; left unrecorded,
    // it would keep its parents from being deleted.
    const std::string install = tree.Folder(userFolder + "\\install");
    const std::string photo = photos + "\\Str" + a_umlaut + "nd.jpg";
    tree.File(photo, DetailedPhoto(300, 200));
    tree.File(core + "\\users.dat", UsersDatBuilder().Add(User(77, user, "J" + umlaut + "rgenF")).Bytes());
    SetText(kPilotCoreKeyPath, "Path", core);
    MakeKey(kPilotHotSyncManagerKeyPath);
    // Both are announced before the run, so they are removed even when a later ASSERT ends the
    // test early.
    tree.Expect(output + "\\Str" + a_umlaut + "nd.prc");
    tree.Expect(install + "\\str" + a_umlaut + "nd.prc");

    char savedTmp[MAX_PATH] = {}, savedTemp[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", savedTmp, sizeof savedTmp);
    GetEnvironmentVariableA("TEMP", savedTemp, sizeof savedTemp);
    // Both variables are set, as GetTempPath looks at TMP before TEMP. They are put back before
    // the first check, because a failing ASSERT would return and leave them changed for later
    // tests.
    SetEnvironmentVariableA("TMP", temporary.c_str());
    SetEnvironmentVariableA("TEMP", temporary.c_str());
    const auto utf8 = [](const std::string& ansi) { return platform::AnsiToUtf8(ansi); };
    const RunResult list = Convert({"--list-users"});
    const RunResult run = Convert({"-q", "-d", utf8(output), "--hotsync", utf8(user), utf8(photo)});
    // A null value deletes the variable, so one that was unset or empty before ends up unset.
    SetEnvironmentVariableA("TMP", savedTmp[0] ? savedTmp : nullptr);
    SetEnvironmentVariableA("TEMP", savedTemp[0] ? savedTemp : nullptr);

    EXPECT_EQ(list.out, "0\t77\t" + utf8(user) + "\t" + utf8(install) + "\\\n") << list.err;
    ASSERT_EQ(run.code, 0) << run.err;
    // Looking the files up by their ANSI names shows the letters survived. In Windows-1252 ä is
    // the byte E4, but C3 A4 in UTF-8; those two bytes read in the code page would name a file
    // with "Ã¤" instead.
    EXPECT_TRUE(AnsiFileExists(output + "\\Str" + a_umlaut + "nd.prc"));
    EXPECT_TRUE(AnsiFileExists(install + "\\str" + a_umlaut + "nd.prc"));
    EXPECT_FALSE(AnsiFileExists(temporary + "\\str" + a_umlaut + "nd.prc"));  // written there, then deleted
    EXPECT_EQ(Flag("install77"), 1);
}

// Lays out users.dat and the folders without InstallDesktop, which would make the manager key. The
// file is already in the install folder when setting the flag fails, and it stays there though the
// run ends with code 1.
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
