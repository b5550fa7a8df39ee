// TavirelDesktop.exe as built, started beside this program and driven from outside through its windows: the
// command line, the single copy, Send To HotSync into a Core folder of the test's own, Save through the real file
// dialog, and the settings it keeps between runs. Files queued or saved are compared byte for byte with what
// tavirel-convert.exe writes for the same photo and settings.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop_driver.h"
#include "native/hotsync/desktop_fixture.h"
#include "platform/registry_store.h"
#include "settings/registry_paths.h"
#include "support/jpeg_fixture.h"
#include "support/script_names.h"
#include "support/temp_folder.h"
#include "support/users_dat_builder.h"
#include "ui/resource_ids.h"

namespace {

using namespace desktop_driver;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::User;
using testing_support::UsersDatBuilder;
using testing_support::WriteBytes;

// These must match the program's own captions, spelling included, because WaitForWindow looks a
// box up by class and caption; a corrected spelling here would make the wait run out.
constexpr char kErrorCaption[] = "Error Occured!!!";
constexpr char kSentCaption[] = "Image HotSync";
// Compared as a prefix only, with rfind(text, 0) == 0, so the box may go on after this sentence
// with the reason.
constexpr char kNotQueued[] =
    "The Tavirel image file could not be put on the hotsync list, so nothing will be sent at the next HotSync.";

// A 640 x 480 photo with a different colour in every corner, so each setting changes the converted picture.
std::vector<std::uint8_t> GradientPhoto() {
    // Red runs from 0 at the left edge to 255 at x = 639, green from 0 at the top to 255 at y =
    // 479, and blue wraps along both. The bottom right pixel is 255, 255, (639 + 958) % 256 = 61
    // before JPEG loss. Because red changes with x and green with y, a pan or a turn gives other
    // pixels.
    return testing_support::EncodeJpeg(640, 480, 3, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 255 / 639);
        rgb[1] = static_cast<std::uint8_t>(y * 255 / 479);
        rgb[2] = static_cast<std::uint8_t>((x + 2 * y) % 256);
    });
}

// Asks for the smallest right that opens the key. A failure of any kind counts as absent, not just
// a missing key.
bool KeyExists(const char* keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Runs before and after each test: before, so the program starts without stored settings and falls
// back on its defaults; after, so one test's settings do not reach the next.
void DeleteSettings() {
    platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser), kSettingsKeyPath);
}

// Reads the style the system keeps for the window, which works across processes and needs no
// answer from the program.
bool IsTopmost(HWND window) {
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Every file below folder, by full path.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
    // The iterator gives no fixed order, so callers compare the result with an empty list or with
    // a single file. Sort it before expecting two or more.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

// True for a folder as well, and the path is taken in the ANSI code page. UTF-8 names outside that
// page need ScriptNamesTest::Exists.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives each test a photo of its own and an empty settings key. StartWithPhoto and Converted both
// read photo_ when called, so a test that rewrites the file or points photo_ elsewhere must do so
// before starting the program; both sides of a byte comparison then see the same picture.
class DesktopProgramTest : public testing_support::DesktopFixture {
  protected:
    // Google Test runs this once per suite, for the derived fixtures too, before the suite's first
    // test and so before any of its programs has a window.
    static void SetUpTestSuite() { MakeWineWindowsUnmanaged(); }

    void SetUp() override {
        DesktopFixture::SetUp();
        DeleteSettings();
        // The capitals and the extension matter: the title box is expected to show "holiday", so
        // the tests also cover lower-casing the name and dropping ".JPG".
        photo_ = photos_.File("Holiday.JPG");
        WriteBytes(photo_, GradientPhoto());
    }
    void TearDown() override {
        // DesktopProgram objects are locals of the test bodies, so their destructors have already
        // run when the settings are removed here. The base fixture is taken down last, the reverse
        // of SetUp.
        DeleteSettings();
        DesktopFixture::TearDown();
    }

    // Starts the program with the photo on its command line and waits until its window shows it.
    void StartWithPhoto(DesktopProgram& program) {
        std::string error;
        // The path goes in without quotes, as the whole text after the program's name.
        // QuotedPathOnTheCommandLineOpensThePhoto covers the quoted form.
        ASSERT_TRUE(program.Start(photo_, error)) << error;
        ASSERT_TRUE(program.WaitForPicture(photo_)) << "the window never showed " << photo_;
    }

    // What tavirel-convert.exe writes for the photo with options.
    std::vector<std::uint8_t> Converted(const std::string& options) {
        // Each call writes to this same name, so the bytes are read back before returning and two
        // results can be compared in one test.
        const std::string output = photos_.File("converted.prc");
        std::string error;
        const std::optional<DWORD> exitCode = RunBesideThisProgram(
            "tavirel-convert.exe", "-q " + options + " -o \"" + output + "\" \"" + photo_ + "\"", error);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return one. If no file was written the result is empty, and the caller's comparison
        // reports that as well.
        EXPECT_EQ(exitCode, std::optional<DWORD>(0)) << error;
        return FileExists(output) ? ReadBytes(output) : std::vector<std::uint8_t>{};
    }

    // What the program shows besides its main window, for the failure messages: each box's caption and text.
    static std::string Shown(DesktopProgram& program) {
        std::string shown;
        for (HWND window : FindWindows(program.Id(), nullptr, nullptr)) {
            if (window == program.Main())
                continue;
            char name[64] = {};
            char caption[256] = {};
            GetClassNameA(window, name, sizeof name);
            // For a window of another process this takes the caption the system holds and sends no
            // message, so a busy program does not hold up this call.
            GetWindowTextA(window, caption, sizeof caption);
            shown += std::string(" [") + name + " \"" + caption + "\": " + BoxText(window) + "]";
        }
        return shown.empty() ? " nothing" : shown;
    }

    // The message boxes and dialogs the program shows besides its main window.
    static std::vector<HWND> OtherDialogs(DesktopProgram& program) {
        // The main window is itself of the dialog class, so it turns up in this search and has to
        // be taken out. What is left are message boxes and file dialogs; pop-up menus have another
        // class and are not listed.
        std::vector<HWND> dialogs = FindWindows(program.Id(), kDialogClass, nullptr);
        dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), program.Main()), dialogs.end());
        return dialogs;
    }

    TempFolder photos_;
    // Full path of the photo under test. ScriptNamesTest replaces it with a UTF-8 path in its own
    // folder.
    std::string photo_;
};

TEST_F(DesktopProgramTest, OpensThePhotoOnItsCommandLineAndWritesTheDefaultSettingsOnClose) {
    // Without this check, values left by an earlier run could pass for the ones this run writes.
    ASSERT_FALSE(KeyExists(kSettingsKeyPath));
    DesktopProgram program;
    StartWithPhoto(program);

    EXPECT_EQ(Text(program.Item(ids::kTitle)), "holiday");
    for (int id : {ids::kSave, ids::kSendToHotSync, ids::kTitle, ids::kShowConfirmation})
        EXPECT_TRUE(IsWindowEnabled(program.Item(id))) << "control " << id;
    // FindPage gives the page holding the control, so this checks which tab is in front at the
    // start, not the state of the control itself.
    EXPECT_TRUE(IsWindowVisible(FindPage(program.Main(), ids::kOriginal)));
    EXPECT_TRUE(IsWindowEnabled(program.PageItem(ids::kContrast)));
    EXPECT_TRUE(IsTopmost(program.Main()));
    EXPECT_TRUE(OtherDialogs(program).empty());

    ASSERT_TRUE(program.Close());
    EXPECT_EQ(program.GetProcess().ExitCode(), std::optional<DWORD>(0));
    // Read after the program has ended, so that whatever it writes while closing is already in the
    // registry.
    const std::pair<const char*, DWORD> defaults[] = {
        {"hotsync confirmation", 1}, {"topmost", 1},      {"mode", 1},
        {"contrast", 127},           {"brightness", 127}, {"islevel16", 0}};
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(testing_support::ReadRegistryNumber(kSettingsKeyPath, name), std::optional<DWORD>(value)) << name;
}

// Explorer, "Open with" and a photo dropped on the program's icon give the path in quotes.
TEST_F(DesktopProgramTest, QuotedPathOnTheCommandLineOpensThePhoto) {
    DesktopProgram program;
    std::string error;
    ASSERT_TRUE(program.Start("\"" + photo_ + "\"", error)) << error;
    // The wait compares the file path box with photo_, which has no quotes, so it succeeds only if
    // the program has stripped them.
    ASSERT_TRUE(program.WaitForPicture(photo_)) << "the window never showed " << photo_ << ";" << Shown(program);
    EXPECT_EQ(Text(program.Item(ids::kTitle)), "holiday");
    EXPECT_TRUE(OtherDialogs(program).empty());
}

TEST_F(DesktopProgramTest, APhotoStoredOnItsSideIsShownAndSavedUpright) {
    // A portrait as a phone stores it: 640 x 480 rows and columns and Orientation 6 (turn 90 degrees clockwise) in
    // a big-endian Exif segment. Upright it is 480 x 640, so the window pans down the picture, not across it.
    WriteBytes(photo_, testing_support::WithOrientation(GradientPhoto(), 6, true));
    DesktopProgram program;
    StartWithPhoto(program);
    // Only the direction in which the scaled picture is larger than the view can pan. Upright, a
    // width of 161 gives a height of 161 * 640 / 480, which is 214 rounded down, so the spare rows
    // are vertical and the horizontal bar stays disabled.
    EXPECT_TRUE(IsWindowEnabled(program.PageItem(ids::kVerticalPan)));
    EXPECT_FALSE(IsWindowEnabled(program.PageItem(ids::kHorizontalPan)));
    // The upright picture fits 161 x 214: the bar's far end is 54.
    MoveScrollBar(program.PageItem(ids::kVerticalPan), 54);

    // Posted, because Save opens a modal dialog: a sent click would not return until that dialog
    // closed, and this test is what closes it.
    PostClick(program.Item(ids::kSave));
    HWND dialog = nullptr;
    // The owner tells the file dialog from any other dialog of the process. The handle is stored
    // in the captured variable, so it is still there after the wait.
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND shown : OtherDialogs(program))
            if (GetWindow(shown, GW_OWNER) == program.Main())
                dialog = shown;
        return dialog != nullptr;
    })) << "no Save dialog";
    const std::string saved = photos_.File("upright.prc");
    ASSERT_TRUE(desktop_driver::SetText(FileNameBox(dialog), saved));
    ASSERT_TRUE(PressOk(dialog));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(saved); }));
    // The file exists from the moment it is created, which may be before its last byte is written.
    // Settle waits until the window's thread handles messages again, so the comparison sees a
    // finished file and an error box would have had time to show. The path box serves because it
    // holds the two characters Settle needs.
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    EXPECT_TRUE(OtherDialogs(program).empty()) << Shown(program);

    const std::vector<std::uint8_t> bytes = ReadBytes(saved);
    EXPECT_EQ(bytes, Converted("--pan 54"));
    // Guards the check above: if turning the photo made no difference to the output, the equality
    // would prove nothing about the orientation.
    EXPECT_NE(bytes, Converted("--pan 54 --no-rotate"));
}

// A phone's HEIC photo stands as the phone showed it (its 'irot' box turns it 90 degrees clockwise, so the window pans
// down it) and a PNG's transparency lies on white: the window's Save writes what tavirel-convert.exe writes.
TEST_F(DesktopProgramTest, HeicAndPngPhotosAreShownAndSavedAsTavirelConvertWritesThem) {
    struct Case {
        const char* fixture;
        const char* name;
        bool portrait;  // upright taller than wide: the vertical bar pans
    };
    for (const Case& c : {Case{"turned-6.heic", "Phone.HEIC", true}, Case{"rgba.png", "Screenshot.png", false}}) {
        SCOPED_TRACE(c.name);
        photo_ = photos_.File(c.name);
        WriteBytes(photo_, ReadBytes(std::string(TAVIREL_GOLDEN_DIR) + "/" + c.fixture));
        DesktopProgram program;
        StartWithPhoto(program);
        EXPECT_EQ(IsWindowEnabled(program.PageItem(ids::kVerticalPan)) != FALSE, c.portrait);
        EXPECT_EQ(IsWindowEnabled(program.PageItem(ids::kHorizontalPan)) != FALSE, !c.portrait);

        PostClick(program.Item(ids::kSave));
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND shown : OtherDialogs(program))
                if (GetWindow(shown, GW_OWNER) == program.Main())
                    dialog = shown;
            return dialog != nullptr;
        })) << "no Save dialog;"
            << Shown(program);
        const std::string saved = photos_.File(std::string(c.name) + ".prc");
        ASSERT_TRUE(desktop_driver::SetText(FileNameBox(dialog), saved));
        ASSERT_TRUE(PressOk(dialog));
        ASSERT_TRUE(WaitUntil([&] { return FileExists(saved); }));
        ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
        EXPECT_TRUE(OtherDialogs(program).empty()) << Shown(program);
        // The window's unmoved window is the start of the long side.
        EXPECT_EQ(ReadBytes(saved), Converted("--pan 0"));
        ASSERT_TRUE(program.Close());
    }
}

// A second copy without a photo only brings the running window to the front and ends; the window keeps its photo.
TEST_F(DesktopProgramTest, SecondCopyWithoutAPhotoLeavesTheFirstWindowAsItWas) {
    DesktopProgram first;
    StartWithPhoto(first);

    DesktopProgram second;
    std::string error;
    ASSERT_TRUE(second.Launch("", error)) << error;
    bool secondShowedAWindow = false;
    ASSERT_TRUE(WaitUntil([&] {
        secondShowedAWindow = secondShowedAWindow || !FindWindows(second.Id(), nullptr, nullptr).empty();
        return second.GetProcess().WaitForExit(0);
    })) << "the second copy is still running";
    EXPECT_EQ(second.GetProcess().ExitCode(), std::optional<DWORD>(0));
    EXPECT_FALSE(secondShowedAWindow);

    EXPECT_EQ(FindWindows(0, kDialogClass, kMainCaption), std::vector<HWND>{first.Main()});
    EXPECT_EQ(Text(first.Item(ids::kFilePath)), photo_);
    EXPECT_EQ(Text(first.Item(ids::kTitle)), "holiday");
}

// A copy started just as the running one closes waits for it to end and then runs on its own, with its photo.
TEST_F(DesktopProgramTest, ACopyStartedWhileTheFirstClosesRunsOnItsOwn) {
    DesktopProgram first;
    StartWithPhoto(first);
    const std::string other = photos_.File("other.jpg");
    WriteBytes(other, testing_support::EncodeFlatJpeg(200, 100, 10, 200, 30));

    // Esc has been handled once the call returns: the window no longer takes photos, and the copy is ending.
    SendMessageW(first.Main(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    DesktopProgram second;
    std::string error;
    ASSERT_TRUE(second.Start(other, error)) << error;
    ASSERT_TRUE(second.WaitForPicture(other)) << "the second copy never showed " << other;
    EXPECT_TRUE(first.GetProcess().WaitForExit());
    EXPECT_EQ(first.GetProcess().ExitCode(), std::optional<DWORD>(0));
    EXPECT_EQ(FindWindows(0, kDialogClass, kMainCaption), std::vector<HWND>{second.Main()});
    ASSERT_TRUE(second.Close());
}

// A Core folder with users.dat, each user's install folder and the HotSync Manager's key, as the desktop sync
// software leaves them.
class SendToHotSyncTest : public DesktopProgramTest {
  protected:
    // Writes users.dat with the users in the order given, which is also the order the menu tests
    // count on. An empty list still installs a users.dat and the key, so the program finds the
    // sync software but nobody to send to.
    void InstallUsers(const std::vector<testing_support::UsersDatUser>& users) {
        UsersDatBuilder list;
        for (const auto& user : users) {
            list.Add(user);
            std::filesystem::create_directories(core_.Path() / user.folder / "install");
        }
        Install(list.Bytes());
        MakeKey(kPilotHotSyncManagerKeyPath);
    }
    // CorePath() ends with a separator, so the folder is appended directly. The title is used as
    // the file name unchanged, spaces included.
    std::string Queued(const std::string& folder, const std::string& title) const {
        return CorePath() + folder + "\\install\\" + title + ".prc";
    }
    // Every file in the Core folder but users.dat.
    std::vector<std::string> QueuedFiles() const {
        // Folders are not listed, so the empty install folders do not count as queued files. The
        // erase compares whole strings, so users.dat drops out only when CorePath() spells the
        // folder as core_.Path() does.
        std::vector<std::string> files = FilesBelow(core_.Path());
        files.erase(std::remove(files.begin(), files.end(), CorePath() + "users.dat"), files.end());
        return files;
    }
    // One registry value per user, named after the id: user 12 has "install12". Nothing is
    // returned while the value does not exist, which the tests take to mean that nothing was
    // queued for that user.
    static std::optional<DWORD> InstallFlag(int id) {
        return testing_support::ReadRegistryNumber(kPilotHotSyncManagerKeyPath,
                                                   ("install" + std::to_string(id)).c_str());
    }
    static std::vector<testing_support::UsersDatUser> ThreeUsers() {
        return {User(11, "Ada Lovelace", "LovelaceA"), User(12, "Grace Hopper", "HopperG"),
                User(13, "Alan Turing", "TuringA")};
    }
    // Clicks Send To HotSync, waits for the pop-up menu of user names and presses keys on it; the menu must close.
    static bool PickFromUserMenu(DesktopProgram& program, std::initializer_list<WPARAM> keys) {
        // The menu runs its own message loop inside the click's handler, so the click must be
        // posted or this call would wait for a menu that nobody answers.
        PostClick(program.Item(ids::kSendToHotSync));
        HWND menu = WaitForWindow(program.Id(), kMenuClass, nullptr);
        if (!menu)
            return false;
        // The menu's loop takes its keys from the message queue, so they are posted, and they
        // arrive in the order given. The 1 is the repeat count in the low word of the message's
        // last parameter.
        for (WPARAM key : keys)
            PostMessageA(menu, WM_KEYDOWN, key, 1);
        return WaitUntilGone(menu);
    }
};

TEST_F(SendToHotSyncTest, NoUsersShowsWhyNothingWasQueuedAndNoConfirmation) {
    InstallUsers({});
    DesktopProgram program;
    StartWithPhoto(program);

    PostClick(program.Item(ids::kSendToHotSync));
    HWND box = WaitForWindow(program.Id(), kDialogClass, kErrorCaption);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box).rfind(kNotQueued, 0), 0u) << BoxText(box);
    ASSERT_TRUE(PressOk(box));

    // Checking for the absence of a box or menu means something only after the click's handler has
    // returned; before that, one could still be on its way.
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    EXPECT_TRUE(OtherDialogs(program).empty());
    EXPECT_TRUE(FindWindows(program.Id(), kMenuClass, nullptr).empty());
    EXPECT_TRUE(QueuedFiles().empty());
}

TEST_F(SendToHotSyncTest, OneUserIsSentAtOnceWithTheConfirmationOnlyWhileItIsTicked) {
    InstallUsers({User(7, "Ada Lovelace", "LovelaceA")});
    DesktopProgram program;
    StartWithPhoto(program);

    PostClick(program.Item(ids::kSendToHotSync));
    HWND box = WaitForWindow(program.Id(), kDialogClass, kSentCaption);
    ASSERT_NE(box, nullptr) << "shown:" << Shown(program);
    EXPECT_TRUE(FindWindows(program.Id(), kMenuClass, nullptr).empty());
    EXPECT_EQ(BoxText(box).rfind("The Tavirel image file has already been sent/saved to the hotsync list.", 0), 0u);
    const std::string queued = Queued("LovelaceA", "holiday");
    EXPECT_EQ(QueuedFiles(), std::vector<std::string>{queued});
    EXPECT_EQ(ReadBytes(queued), Converted("--pan 0 --title holiday"));
    EXPECT_EQ(InstallFlag(7), std::optional<DWORD>(1));
    char temporary[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temporary);
    EXPECT_FALSE(FileExists(std::string(temporary) + "holiday.prc")) << "the file written before the copy is left";
    ASSERT_TRUE(PressOk(box));

    // Unticked: the next picture is queued without a word.
    Click(program.Item(ids::kShowConfirmation));
    ASSERT_FALSE(IsChecked(program.Item(ids::kShowConfirmation)));
    ASSERT_TRUE(desktop_driver::SetText(program.Item(ids::kTitle), "Second Take"));
    PostClick(program.Item(ids::kSendToHotSync));
    const std::string second = Queued("LovelaceA", "Second Take");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(second); }));
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    EXPECT_TRUE(OtherDialogs(program).empty());
    EXPECT_EQ(ReadBytes(second), Converted("--pan 0 --title \"Second Take\""));
}

TEST_F(SendToHotSyncTest, ThreeUsersGetAMenuOfTheirNamesAndThePickedOneGetsThePicture) {
    InstallUsers(ThreeUsers());
    DesktopProgram program;
    StartWithPhoto(program);

    // Settings away from their defaults, each through its own control, so the comparison means something.
    Click(program.PageItem(ids::kSixteenLevels));
    ASSERT_TRUE(IsChecked(program.PageItem(ids::kSixteenLevels)));
    MoveTrackbar(program.PageItem(ids::kContrast), 180);
    MoveTrackbar(program.PageItem(ids::kBrightness), 90);
    HWND pan = program.PageItem(ids::kHorizontalPan);
    ASSERT_TRUE(IsWindowEnabled(pan)) << "a landscape photo pans sideways";
    MoveScrollBar(pan, 37);
    ASSERT_EQ(GetScrollPos(pan, SB_CTL), 37);
    ASSERT_TRUE(desktop_driver::SetText(program.PageItem(ids::kNoteBox), "Garden path\r\nafter the rain"));
    ASSERT_TRUE(desktop_driver::SetText(program.Item(ids::kTitle), "Garden Path"));

    // The second entry: the first Down selects the first name.
    ASSERT_TRUE(PickFromUserMenu(program, {VK_DOWN, VK_DOWN, VK_RETURN}));
    HWND box = WaitForWindow(program.Id(), kDialogClass, kSentCaption);
    ASSERT_NE(box, nullptr) << "shown:" << Shown(program);
    const std::string queued = Queued("HopperG", "Garden Path");
    EXPECT_EQ(QueuedFiles(), std::vector<std::string>{queued});
    EXPECT_EQ(InstallFlag(12), std::optional<DWORD>(1));
    EXPECT_EQ(InstallFlag(11), std::nullopt);
    EXPECT_EQ(InstallFlag(13), std::nullopt);
    const std::string note = photos_.File("note.txt");
    // The converter takes the note from a file, so the same bytes are written there, with the CR
    // LF inside and no line end after the last word. One byte more would show up in the
    // comparison.
    const std::string noteText = "Garden path\r\nafter the rain";
    WriteBytes(note, std::vector<std::uint8_t>(noteText.begin(), noteText.end()));
    EXPECT_EQ(ReadBytes(queued), Converted("--levels 16 --contrast 180 --brightness 90 --pan 37 --title \"Garden "
                                           "Path\" --note-file \"" +
                                           note + "\""));
    ASSERT_TRUE(PressOk(box));

    // End selects the last entry: the third user, so the menu holds the three names and no more.
    ASSERT_TRUE(PickFromUserMenu(program, {VK_END, VK_RETURN}));
    box = WaitForWindow(program.Id(), kDialogClass, kSentCaption);
    ASSERT_NE(box, nullptr) << "shown:" << Shown(program);
    EXPECT_TRUE(FileExists(Queued("TuringA", "Garden Path")));
    EXPECT_EQ(InstallFlag(13), std::optional<DWORD>(1));
    EXPECT_EQ(InstallFlag(11), std::nullopt);
    ASSERT_TRUE(PressOk(box));
}

TEST_F(SendToHotSyncTest, EscapeOnTheMenuSendsNothing) {
    InstallUsers(ThreeUsers());
    DesktopProgram program;
    StartWithPhoto(program);

    ASSERT_TRUE(PickFromUserMenu(program, {VK_ESCAPE}));

    // The menu has closed, but the handler that opened it may still be running; wait for it before
    // concluding that nothing was queued.
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    EXPECT_TRUE(OtherDialogs(program).empty());
    EXPECT_TRUE(QueuedFiles().empty());
    for (int id : {11, 12, 13})
        EXPECT_EQ(InstallFlag(id), std::nullopt) << id;
}

TEST_F(DesktopProgramTest, SaveWithAnEmptyTitleProposesUntitledAndWritesNoName) {
    DesktopProgram program;
    StartWithPhoto(program);
    ASSERT_TRUE(desktop_driver::SetText(program.Item(ids::kTitle), ""));

    PostClick(program.Item(ids::kSave));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND shown : OtherDialogs(program))
            if (GetWindow(shown, GW_OWNER) == program.Main())
                dialog = shown;
        return dialog != nullptr;
    })) << "no Save dialog";
    HWND name = FileNameBox(dialog);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(name), "untitled");

    const std::string saved = photos_.File("saved.prc");
    ASSERT_TRUE(desktop_driver::SetText(name, saved));
    ASSERT_TRUE(PressOk(dialog));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(saved); }));
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    EXPECT_TRUE(OtherDialogs(program).empty());

    const std::vector<std::uint8_t> bytes = ReadBytes(saved);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32), std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(bytes, Converted("--pan 0 --title \"\""));
}

TEST_F(DesktopProgramTest, SettingsChangedInTheWindowAreThereAtTheNextStart) {
    {
        DesktopProgram program;
        StartWithPhoto(program);
        ASSERT_TRUE(IsTopmost(program.Main()));
        Click(program.Item(ids::kAlwaysOnTop));
        EXPECT_FALSE(IsTopmost(program.Main()));
        Click(program.Item(ids::kShowConfirmation));
        Click(program.PageItem(ids::kOriginal));
        Click(program.PageItem(ids::kSixteenLevels));
        MoveTrackbar(program.PageItem(ids::kContrast), 200);
        MoveTrackbar(program.PageItem(ids::kBrightness), 40);
        // The program must close normally here, and this inner scope must end before the next
        // start: Process ends a running program by force, which gives it no chance to store
        // anything, and a second copy beside a running one quits at once.
        ASSERT_TRUE(program.Close());
    }
    EXPECT_EQ(testing_support::ReadRegistryNumber(kSettingsKeyPath, "topmost"), std::optional<DWORD>(0));

    DesktopProgram program;
    std::string error;
    // No photo this time, so the states checked below come from the stored settings alone.
    ASSERT_TRUE(program.Start("", error)) << error;
    EXPECT_FALSE(IsTopmost(program.Main()));
    EXPECT_FALSE(IsChecked(program.Item(ids::kAlwaysOnTop)));
    EXPECT_FALSE(IsChecked(program.Item(ids::kShowConfirmation)));
    EXPECT_TRUE(IsChecked(program.PageItem(ids::kOriginal)));
    EXPECT_FALSE(IsChecked(program.PageItem(ids::kPalmPilot)));
    EXPECT_TRUE(IsChecked(program.PageItem(ids::kSixteenLevels)));
    // TBM_GETPOS passes no pointers and returns the position as its result, so it works on a
    // control in another process.
    EXPECT_EQ(SendMessageA(program.PageItem(ids::kContrast), TBM_GETPOS, 0, 0), 200);
    EXPECT_EQ(SendMessageA(program.PageItem(ids::kBrightness), TBM_GETPOS, 0, 0), 40);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

using testing_support::kCyrillicFolder;
using testing_support::kJapaneseName;
using testing_support::kJapanesePhoto;

// Names in any script: the photo in a Cyrillic folder with a Japanese name, for both programs.
class ScriptNamesTest : public DesktopProgramTest {
  protected:
    // The skip comes before the base SetUp, so on another code page no photo or folder is made.
    // After it, photo_ is pointed at the new file, which makes the inherited StartWithPhoto and
    // Converted use that one.
    void SetUp() override {
        // The titles below are those of a Western handheld, whose set is Windows-1252.
        if (GetACP() != 1252)
            GTEST_SKIP() << "the ANSI code page is " << GetACP();
        DesktopProgramTest::SetUp();
        folder_ = photos_.File(kCyrillicFolder);
        // Narrow strings here hold UTF-8. A path built straight from such a string would be read
        // in the ANSI code page and name a different folder, so file calls in this fixture go
        // through u8path.
        fs::create_directory(fs::u8path(folder_));
        photo_ = folder_ + "\\" + kJapanesePhoto;
        WriteBytes(photo_, GradientPhoto());
    }
    bool Exists(const std::string& path) const { return fs::exists(fs::u8path(path)); }

    // The dialog the main window owns, once it shows.
    static HWND WaitForOwnedDialog(DesktopProgram& program) {
        HWND dialog = nullptr;
        WaitUntil([&] {
            for (HWND shown : OtherDialogs(program))
                if (GetWindow(shown, GW_OWNER) == program.Main())
                    dialog = shown;
            return dialog != nullptr;
        });
        // Null when the wait ran out, so WaitUntil's own result is not needed; callers assert on
        // the handle.
        return dialog;
    }

    // Runs tavirel-convert.exe beside this program on arguments (UTF-8), its standard output into a file; the
    // exit code and what it printed.
    std::optional<DWORD> RunConvert(const std::string& arguments, std::string& printed) {
        const std::string output = photos_.File("printed.txt");
        // The TRUE makes the file handle inheritable. Together with the TRUE for handle
        // inheritance in CreateProcessW, it lets the child write to the file.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE file = CreateFileW(fs::u8path(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::nullopt;
        // u8path serves only to turn the UTF-8 command line into UTF-16; the text is not treated
        // as a path.
        std::wstring line = fs::u8path("\"" + BesideThisProgram("tavirel-convert.exe") + "\" " + arguments).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = file;
        // Errors go to the same file as ordinary output, so printed holds both and the tests
        // compare the whole text.
        startup.hStdError = file;
        PROCESS_INFORMATION started{};
        // CreateProcessW may write into the command line it is given, so it gets the string's own
        // buffer and not a constant.
        const BOOL ran =
            CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
        // The child has its own inherited handle; this one is closed whether or not the program
        // started.
        CloseHandle(file);
        if (!ran)
            return std::nullopt;
        DWORD code = 0;
        // The exit code is asked for only once the process has ended. After a timeout the function
        // returns nothing, though printed still receives what was written so far.
        const bool ended = WaitForSingleObject(started.hProcess, kDeadline) == WAIT_OBJECT_0 &&
                           GetExitCodeProcess(started.hProcess, &code);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        const std::vector<std::uint8_t> bytes = ReadBytes(output);
        printed.assign(bytes.begin(), bytes.end());
        return ended ? std::optional<DWORD>(code) : std::nullopt;
    }

    std::string folder_;
};

TEST_F(ScriptNamesTest, TavirelConvertReadsAndWritesEveryFileByItsWideName) {
    const std::string output = folder_ + "\\" + kJapaneseName + ".prc";
    const std::string preview = folder_ + "\\" + kJapaneseName + ".png";
    const std::string note = folder_ + "\\\xD0\xB7\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0.txt";  // заметка
    WriteBytes(note, {'a', 't', ' ', 't', 'h', 'e', ' ', 'l', 'a', 'k', 'e'});
    std::string printed;
    ASSERT_EQ(RunConvert(
                  "-o \"" + output + "\" --preview \"" + preview + "\" --note-file \"" + note + "\" \"" + photo_ + "\"",
                  printed),
              std::optional<DWORD>(0))
        << printed;
    // Printed to a file, the names are UTF-8.
    EXPECT_EQ(printed, photo_ + ": 640 x 480 -> " + output + ", preview " + preview + "\n");
    ASSERT_TRUE(Exists(output));
    EXPECT_TRUE(Exists(preview));
    const std::vector<std::uint8_t> file = ReadBytes(output);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "na\xEFve___");

    // -d into the Cyrillic folder: the file is named after the photo.
    fs::remove(fs::u8path(output));
    ASSERT_EQ(RunConvert("-q -d \"" + folder_ + "\" \"" + photo_ + "\"", printed), std::optional<DWORD>(0)) << printed;
    EXPECT_TRUE(Exists(folder_ + "\\na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC.prc"));

    // What cannot be done is said with the names as given.
    ASSERT_EQ(RunConvert("-d \"" + folder_ + "\\\xE6\x97\xA5\" \"" + photo_ + "\"", printed), std::optional<DWORD>(2));
    EXPECT_EQ(printed, "tavirel-convert: -d/--output-dir \"" + folder_ + "\\\xE6\x97\xA5\" does not exist\n");
    ASSERT_EQ(RunConvert("--title \"\xE6\x97\xA5\" \"" + photo_ + "\"", printed), std::optional<DWORD>(2));
    EXPECT_EQ(printed,
              "tavirel-convert: --title holds U+65E5 '\xE6\x97\xA5', which the handheld's character set "
              "(WINDOWS-1252) cannot hold\n");

    // The Cyrillic folder stands for its photo, and so does a pattern in it, in either case. The preview written
    // above is a PNG, a photo of its own, so it goes first.
    fs::remove(fs::u8path(preview));
    const std::string photo_file = folder_ + "\\na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC";
    for (const std::string& argument : {folder_, folder_ + "\\NA*.JPG", folder_ + "\\*\xE6\x97\xA5?.jpg"}) {
        fs::remove(fs::u8path(photo_file + ".prc"));
        ASSERT_EQ(RunConvert("\"" + argument + "\"", printed), std::optional<DWORD>(0)) << argument << printed;
        EXPECT_EQ(printed, photo_file + ".jpg: 640 x 480 -> " + photo_file + ".prc\n") << argument;
        EXPECT_TRUE(Exists(photo_file + ".prc")) << argument;
    }
    ASSERT_EQ(RunConvert("\"" + folder_ + "\\*.gif\"", printed), std::optional<DWORD>(1));
    EXPECT_EQ(printed, folder_ + "\\*.gif: no photo matches\n");
}

TEST_F(ScriptNamesTest, TheDesktopProgramOpensAndSavesThemFromItsCommandLineAndItsDialogs) {
    DesktopProgram program;
    std::string error;
    ASSERT_TRUE(program.Start("\"" + photo_ + "\"", error)) << error;
    ASSERT_TRUE(program.WaitForPicture(photo_)) << "the window never showed " << photo_ << ";" << Shown(program);
    EXPECT_EQ(Text(program.Item(ids::kTitle)), "na\xC3\xAFve __");

    // Save starts in the photo's folder: a bare name typed there, in Japanese, lands beside the photo.
    PostClick(program.Item(ids::kSave));
    HWND dialog = WaitForOwnedDialog(program);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    const std::string saved = folder_ + "\\" + kJapaneseName + ".prc";
    ASSERT_TRUE(desktop_driver::SetText(FileNameBox(dialog), std::string(kJapaneseName) + ".prc"));
    ASSERT_TRUE(PressOk(dialog));
    ASSERT_TRUE(WaitUntil([&] { return Exists(saved); })) << Shown(program);
    const std::vector<std::uint8_t> file = ReadBytes(saved);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "na\xEFve___");

    // Open, with an empty name box, starts in the last photo's folder and takes another such photo by its name.
    const std::string second = folder_ + "\\\xD0\xBB\xD0\xB5\xD1\x82\xD0\xBE.jpg";  // лето.jpg
    WriteBytes(second, testing_support::EncodeFlatJpeg(200, 100, 10, 200, 30));
    ASSERT_TRUE(Settle(program.Item(ids::kFilePath)));
    PostClick(program.Item(ids::kOpen));
    dialog = WaitForOwnedDialog(program);
    ASSERT_NE(dialog, nullptr) << "no Open dialog";
    EXPECT_EQ(Text(FileNameBox(dialog)), "");
    // The file type box (cmb1) offers every photo name the drop takes.
    constexpr int kFileTypeBox = 0x470;
    EXPECT_EQ(Text(GetDlgItem(dialog, kFileTypeBox)),
              "Photos (*.jpg; *.jpeg; *.jpe; *.jfif; *.png; *.heic; *.heif; *.hif)");
    ASSERT_TRUE(desktop_driver::SetText(FileNameBox(dialog), "\xD0\xBB\xD0\xB5\xD1\x82\xD0\xBE.jpg"));
    ASSERT_TRUE(PressOk(dialog));
    ASSERT_TRUE(program.WaitForPicture(second)) << Shown(program);
    EXPECT_EQ(Text(program.Item(ids::kTitle)), "____");  // Cyrillic has no place in Windows-1252

    // A title typed with a character the handheld cannot show is refused before any dialog.
    ASSERT_TRUE(desktop_driver::SetText(program.Item(ids::kTitle), kJapaneseName));
    PostClick(program.Item(ids::kSave));
    HWND box = WaitForWindow(program.Id(), kDialogClass, kErrorCaption);
    ASSERT_NE(box, nullptr) << Shown(program);
    EXPECT_EQ(BoxText(box).rfind("The title holds U+65E5 '\xE6\x97\xA5'", 0), 0u) << BoxText(box);
    ASSERT_TRUE(PressOk(box));
    ASSERT_TRUE(program.Close());
    // The last photo's folder is kept for the next Open.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, fs::u8path(kSettingsKeyPath).c_str(), 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    wchar_t kept[MAX_PATH] = {};
    DWORD size = sizeof kept;
    EXPECT_EQ(RegQueryValueExW(key, L"last folder", nullptr, nullptr, reinterpret_cast<BYTE*>(kept), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(fs::path(kept).u8string(), folder_ + "\\");
}

// Copies started through the wide call, as Explorer's "Open with" does, with a Japanese photo in a Cyrillic folder:
// each hands its photo to the running window and ends with 0. A damaged photo handed over so is refused in one box
// and the window keeps the good one, which Save then writes.
TEST_F(ScriptNamesTest, ASecondCopyHandsItsPhotoToTheRunningWindow) {
    DesktopProgram first;
    std::string error;
    ASSERT_TRUE(first.Start("", error)) << error;
    EXPECT_FALSE(IsWindowEnabled(first.Item(ids::kSave)));

    const auto handOver = [&](const std::string& arguments) {
        DesktopProgram copy;
        std::string failure;
        EXPECT_TRUE(copy.Launch(arguments, failure)) << failure;
        EXPECT_TRUE(copy.GetProcess().WaitForExit()) << "the copy with " << arguments << " is still running";
        EXPECT_EQ(copy.GetProcess().ExitCode(), std::optional<DWORD>(0));
        EXPECT_TRUE(FindWindows(copy.Id(), nullptr, nullptr).empty());
    };
    handOver("\"" + photo_ + "\"");
    ASSERT_TRUE(first.WaitForPicture(photo_)) << "the window never showed " << photo_ << ";" << Shown(first);
    EXPECT_EQ(Text(first.Item(ids::kTitle)), "na\xC3\xAFve __");
    EXPECT_EQ(GetForegroundWindow(), first.Main());

    // Cut in the middle of its frame header: the library cannot read it.
    std::vector<std::uint8_t> damaged = GradientPhoto();
    damaged.resize(180);
    const std::string broken = folder_ + "\\" + kJapaneseName + ".jpg";
    WriteBytes(broken, damaged);
    handOver("\"" + broken + "\"");
    HWND box = WaitForWindow(first.Id(), kDialogClass, kErrorCaption);
    ASSERT_NE(box, nullptr) << Shown(first);
    EXPECT_EQ(BoxText(box).rfind("Reading JPEG error.", 0), 0u) << BoxText(box);
    ASSERT_TRUE(PressOk(box));
    EXPECT_TRUE(OtherDialogs(first).empty()) << Shown(first);
    EXPECT_EQ(Text(first.Item(ids::kFilePath)), photo_);

    ASSERT_TRUE(Settle(first.Item(ids::kFilePath)));
    PostClick(first.Item(ids::kSave));
    HWND dialog = WaitForOwnedDialog(first);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    const std::string saved = folder_ + "\\kept.prc";
    ASSERT_TRUE(desktop_driver::SetText(FileNameBox(dialog), "kept.prc"));
    ASSERT_TRUE(PressOk(dialog));
    ASSERT_TRUE(WaitUntil([&] { return Exists(saved); })) << Shown(first);
    EXPECT_EQ(ReadBytes(saved), Converted("--pan 0"));
    ASSERT_TRUE(first.Close());
}

}  // namespace
