// The Information page's photo-of-the-day conduit buttons against the stand-in CondMgr.dll in a temporary Core
// folder, the HotSync Manager restart after them against the stand-in HotSync Manager, and the main window's
// Conduit Manager check when the Information tab is chosen. This program carries the built HesperinConduit.dll as
// its resource "DLL" 139, as the desktop program does.
#include <windows.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "conduit_setup/hotsync_manager_restart.h"
#include "settings/registry_paths.h"
#include "support/conduit_setup_fixture.h"
#include "support/windows_program.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

using testing_support::BesideThisProgram;
using testing_support::ReadBytes;
using testing_support::ReadLines;
using testing_support::WriteBytes;
using testing_support::WriteLines;
using Lines = std::vector<std::string>;
// Whether Install and Uninstall are enabled.
using Buttons = std::pair<bool, bool>;

// Named in the order Install, Uninstall, the order in which Enabled() builds its pair.
constexpr Buttons kNeither{false, false};
constexpr Buttons kInstallOnly{true, false};
constexpr Buttons kUninstallOnly{false, true};

const std::string kRegistration = "Qrth|Hesperin.dll|Hesperin|Hesperin|2";
// Differs from the built conduit, so reading the file back tells whether an install replaced it.
const std::vector<std::uint8_t> kOlderLibrary = {'o', 'l', 'd', 'e', 'r', 0, 1, 2};
// The order counts, because the call log is compared as a whole. The failure cases below pick
// entries by index to say how far an install got, so a new step here shifts their meaning.
const Lines kWholeInstall = {"CmInstallCreator Qrth 0", "CmSetCreatorName Qrth Hesperin.dll",
                             "CmSetCreatorDirectory Qrth Hesperin", "CmSetCreatorFile Qrth Hesperin",
                             "CmSetCreatorPriority Qrth 2"};
constexpr DWORD kPatienceMs = 10000;

// A box as the page should show it: a text and a caption of the string table.
struct Expected {
    unsigned text;
    unsigned caption;
    UINT style = MB_OK;
};

// Words each message must hold, so that a wrong or missing string table entry cannot pass for the right one.
std::string Phrase(unsigned id) {
    switch (id) {
        case ids::kErrorCaption:
            return "Error Occured!!!";
        case ids::kNoConduitManager:
            return "Conduit Manager 3.0 is not found.\nIt's probably because PalmOS 3.0";
        case ids::kConduitManagerTooOld:
            return "Conduit Manager version 2.0 is required.  Please download";
        case ids::kConduitEntryPointsMissing:
            return "Can't find some of the function entry points";
        case ids::kConduitNotInstalled:
            return "trying to install Photo fo the Day conduit.";
        case ids::kConduitInstalled:
            return "successfully installed.\n\n  - You can disable it";
        case ids::kConduitCaption:
            return "Photo of the Day Conduit Installation";
        case ids::kRemoveConduitQuestion:
            return "Are you sure you want to remove Photo of the Day conduit?";
        case ids::kRestartingHotSyncManager:
            return "HotSync manager needs to be restarted.\nPlease wait";
        default:
            return "(no phrase for string " + std::to_string(id) + ")";
    }
}

using testing_support::Exists;

class InfoPageTest : public testing_support::WithConduitManager<UiTest> {
  protected:
    // Windows refuses to delete a DLL that is still loaded, so this succeeds only once the page's
    // earlier check has let go of it.
    void RemoveConduitManager() { ASSERT_TRUE(DeleteFileA(ConduitManager().c_str())); }

    CInfoPage& Page() { return Window().GetInfoPage(); }
    // The person clicks button 1038 or 1039 (the template hides them, so the click is the command it makes).
    void Press(int id) {
        HWND button = Page().GetItem(id);
        ASSERT_NE(button, nullptr) << id;
        SendMessageA(Page().GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    // Install and Uninstall enabled; both stay hidden whatever happens.
    Buttons Enabled() {
        HWND install = Page().GetItem(ids::kInstallConduit);
        HWND uninstall = Page().GetItem(ids::kRemoveConduit);
        EXPECT_FALSE(HasStyle(install, WS_VISIBLE));
        EXPECT_FALSE(HasStyle(uninstall, WS_VISIBLE));
        return {IsWindowEnabled(install) != FALSE, IsWindowEnabled(uninstall) != FALSE};
    }

    // The boxes shown so far are exactly these, each owned by owner (by the page when owner is null).
    void ExpectBoxes(const std::vector<Expected>& expected, HWND owner = nullptr) {
        const std::vector<ShownBox>& boxes = Window().boxes;
        std::string shown;
        for (const ShownBox& box : boxes)
            shown += "\n  [" + box.caption + "] " + box.text;
        // Must stop here on a mismatch, since the loop indexes expected by the number of boxes
        // shown. The message lists the boxes, which usually names the unexpected one.
        ASSERT_EQ(boxes.size(), expected.size()) << "shown:" << shown;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "box " << i << ": " << boxes[i].text);
            EXPECT_EQ(boxes[i].text, Text(expected[i].text));
            EXPECT_NE(boxes[i].text.find(Phrase(expected[i].text)), std::string::npos);
            EXPECT_EQ(boxes[i].caption, Text(expected[i].caption));
            EXPECT_EQ(boxes[i].caption, Phrase(expected[i].caption));
            EXPECT_EQ(boxes[i].style, expected[i].style);
            EXPECT_EQ(boxes[i].owner, owner != nullptr ? owner : Page().GetHwnd());
        }
    }

    // Makes the window with the Conduit Manager set up as given, and starts the call log after the page's check.
    void OpenWith(const Lines& switches = {}, const Lines& registrations = {}, const char* variant = "CondMgr.dll") {
        PlaceConduitManager(switches, registrations, variant);
        OpenWindow();
        ForgetCalls();
    }
    // Ends one case of a table, so that the next starts with a new window and no Hesperin.dll.
    void NextCase() {
        if (dialog_ && dialog_->GetHwnd())
            CloseWindow();
        DeleteFileA(Library().c_str());
    }
};

TEST_F(InfoPageTest, TheCheckAtStartEnablesOneButtonOrSaysWhyItCannot) {
    struct Case {
        const char* name;
        const char* variant;  // null: no CondMgr.dll in the Core folder
        Lines switches;
        Lines registrations;
        Buttons buttons;
        std::vector<Expected> boxes;
    };
    // Registrations of another creator, Abcd, are there to show that only Qrth decides between
    // Install and Uninstall. A Conduit Manager that cannot be asked about Qrth counts as not
    // registered, even though the registration is there. Version 2 itself is accepted, so the
    // limit is inclusive.
    const Case cases[] = {
        {"no Conduit Manager (the tab says so)", nullptr, {}, {}, kNeither, {}},
        {"not registered", "CondMgr.dll", {}, {"Abcd|x|y|z|1"}, kInstallOnly, {}},
        {"registered", "CondMgr.dll", {}, {"Abcd|x|y|z|1", kRegistration}, kUninstallOnly, {}},
        {"a Conduit Manager that cannot say whether it is registered",
         "CondMgr_without_CmGetConduitByCreator.dll",
         {},
         {kRegistration},
         kInstallOnly,
         {}},
        {"no CmGetLibVersion",
         "CondMgr_without_CmGetLibVersion.dll",
         {},
         {kRegistration},
         kNeither,
         {{ids::kConduitEntryPointsMissing, ids::kErrorCaption}}},
        // Only the low 16 bits are the version: 3 above them does not make it new enough.
        {"version 1",
         "CondMgr.dll",
         {"version 0x00030001"},
         {kRegistration},
         kNeither,
         {{ids::kConduitManagerTooOld, ids::kErrorCaption}}},
        {"version 2", "CondMgr.dll", {"version 0x00000002"}, {}, kInstallOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null variant means the DLL must be gone, whatever an earlier setup put in the folder.
        if (c.variant != nullptr)
            PlaceConduitManager(c.switches, c.registrations, c.variant);
        else
            DeleteFileA(ConduitManager().c_str());
        OpenWindow();
        EXPECT_EQ(Enabled(), c.buttons);
        ExpectBoxes(c.boxes);
        NextCase();
    }
}

TEST_F(InfoPageTest, ChoosingTheInformationTabSaysEachTimeThatThereIsNoConduitManager) {
    CleanRegistry();  // no desktop sync software at all
    OpenWindow();
    HWND main = Window().GetHwnd();
    const Expected missing{ids::kNoConduitManager, ids::kErrorCaption, MB_OK | MB_ICONERROR};
    // Opening the window shows nothing; the message belongs to choosing the tab.
    ExpectBoxes({}, main);
    SelectTab(Window(), 2);
    ExpectBoxes({missing}, main);
    EXPECT_TRUE(HasStyle(Page().GetHwnd(), WS_VISIBLE)) << "the page is shown all the same";
    SelectTab(Window(), 1);
    SelectTab(Window(), 0);
    // Still one box after visits to the two other tabs, so the message comes on entering
    // Information and not on each tab change.
    ExpectBoxes({missing}, main);
    SelectTab(Window(), 2);
    ExpectBoxes({missing, missing}, main);
    EXPECT_EQ(Enabled(), kNeither);

    // Asked anew each time: the software installed since, then its Conduit Manager gone again.
    SetText(kPilotCoreKeyPath, "Path", CoreFolder());
    PlaceConduitManager();
    SelectTab(Window(), 0);
    SelectTab(Window(), 2);
    ExpectBoxes({missing, missing}, main);
    // The registry value stays and just the file goes, so the third box shows that the check looks
    // for the DLL itself.
    RemoveConduitManager();
    SelectTab(Window(), 0);
    SelectTab(Window(), 2);
    ExpectBoxes({missing, missing, missing}, main);
}

TEST_F(InfoPageTest, InstallRegistersWritesTheBuiltConduitAndOffersUninstall) {
    const std::vector<std::uint8_t> built = ReadBytes(BesideThisProgram("HesperinConduit.dll"));
    // Guards the comparison at the end: an empty or missing built library would make it worthless.
    ASSERT_GT(built.size(), 1000u);
    OpenWith();
    ASSERT_EQ(Enabled(), kInstallOnly);
    Press(ids::kInstallConduit);
    ExpectBoxes({{ids::kConduitInstalled, ids::kConduitCaption}});
    EXPECT_EQ(Enabled(), kUninstallOnly);
    EXPECT_EQ(Calls(), kWholeInstall);
    EXPECT_EQ(Registrations(), Lines{kRegistration});
    EXPECT_EQ(ReadBytes(Library()), built);
}

TEST_F(InfoPageTest, AnAlreadyRegisteredConduitIsASuccessThatLeavesTheOlderLibrary) {
    struct Case {
        const char* name;
        Lines switches;
        Lines registrations;
    };
    const Case cases[] = {
        {"CmInstallCreator answering -1005", {"install-result -1005"}, {}},
        {"a registration there before", {}, {"Qrth|Old.dll|Old|Old|5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Library(), kOlderLibrary);
        OpenWith(c.switches, c.registrations);
        Press(ids::kInstallConduit);
        ExpectBoxes({{ids::kConduitInstalled, ids::kConduitCaption}});
        EXPECT_EQ(Enabled(), kUninstallOnly);
        // A single call means that none of the set steps ran, so the priority 5 and the old names
        // in the second row stay as they were.
        EXPECT_EQ(Calls(), Lines{"CmInstallCreator Qrth 0"});
        EXPECT_EQ(Registrations(), c.registrations);
        EXPECT_EQ(ReadBytes(Library()), kOlderLibrary);
        NextCase();
    }
}

TEST_F(InfoPageTest, AFailedInstallUndoesWhatItCanSaysWhyAndKeepsInstallOffered) {
    struct Case {
        const char* name;
        const char* variant;
        Lines switches;
        bool libraryBlocked;  // a folder where Hesperin.dll is written first
        Lines calls;
        Lines registrations;
        std::vector<Expected> boxes;
    };
    // The failing call is logged too: with CmSetCreatorDirectory failing, entries 0 to 2 appear
    // and then the removal. With CmSetCreatorFile missing no install call is made, but the removal
    // still runs. Without a removal the unfinished registration stays, its priority still 0. A
    // refusal with -7 shows no box and undoes nothing, since nothing was registered.
    const Case cases[] = {
        {"a set step failing",
         "CondMgr.dll",
         {"fail CmSetCreatorDirectory"},
         false,
         {kWholeInstall[0], kWholeInstall[1], kWholeInstall[2], "CmRemoveConduitByCreatorID Qrth"},
         {},
         {{ids::kConduitNotInstalled, ids::kErrorCaption}}},
        {"an install entry point missing",
         "CondMgr_without_CmSetCreatorFile.dll",
         {},
         false,
         {"CmRemoveConduitByCreatorID Qrth"},
         {},
         {{ids::kConduitManagerTooOld, ids::kErrorCaption}}},
        // The removal's own entry point missing is said first, then the failure.
        {"a set step failing without a removal to undo it",
         "CondMgr_without_CmRemoveConduitByCreatorID.dll",
         {"fail CmSetCreatorPriority"},
         false,
         kWholeInstall,
         {"Qrth|Hesperin.dll|Hesperin|Hesperin|0"},
         {{ids::kConduitManagerTooOld, ids::kErrorCaption}, {ids::kConduitNotInstalled, ids::kErrorCaption}}},
        {"CmInstallCreator refusing", "CondMgr.dll", {"install-result -7"}, false, {kWholeInstall[0]}, {}, {}},
        // Undone, so that a later Install does not report success with no library behind the registration.
        {"Hesperin.dll that cannot be written",
         "CondMgr.dll",
         {},
         true,
         {kWholeInstall[0], kWholeInstall[1], kWholeInstall[2], kWholeInstall[3], kWholeInstall[4],
          "CmRemoveConduitByCreatorID Qrth"},
         {},
         {{ids::kConduitNotInstalled, ids::kErrorCaption}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith(c.switches, {}, c.variant);
        ASSERT_EQ(Enabled(), kInstallOnly);
        if (c.libraryBlocked) {
            // A folder under the temporary name makes creating a file of that name fail, while the
            // registration steps before it succeed. It is removed right after the press so that
            // later cases can write there.
            ASSERT_TRUE(CreateDirectoryA((Library() + ".tmp").c_str(), nullptr));
        }
        Press(ids::kInstallConduit);
        if (c.libraryBlocked)
            RemoveDirectoryA((Library() + ".tmp").c_str());
        ExpectBoxes(c.boxes);
        EXPECT_EQ(Enabled(), kInstallOnly);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Registrations(), c.registrations);
        // Holds in every row, so no failed install leaves a library behind.
        EXPECT_FALSE(Exists(Library()));
        NextCase();
    }
}

TEST_F(InfoPageTest, InstallWithTheConduitManagerGoneSaysItIsNotFound) {
    // Opened with the Conduit Manager present, so that Install is enabled, and then the DLL is
    // removed. The message shows that a press looks for it anew instead of relying on the check at
    // the start.
    OpenWith();
    RemoveConduitManager();
    Press(ids::kInstallConduit);
    ExpectBoxes({{ids::kNoConduitManager, ids::kErrorCaption}});
    EXPECT_EQ(Enabled(), kInstallOnly);
    EXPECT_FALSE(Exists(Library()));
}

TEST_F(InfoPageTest, UninstallAsksFirstAndOffersInstallAgainAfterAYes) {
    struct Case {
        const char* name;
        const char* variant;
        int answer;
        Lines calls;
        Lines registrations;
        std::vector<Expected> boxes;
        Buttons buttons;
    };
    // The one kind of box here with Yes and No buttons, so its style is given instead of the
    // default MB_OK.
    const Expected question{ids::kRemoveConduitQuestion, ids::kConduitCaption, MB_YESNO};
    // After a No nothing is called and the buttons stay. After a Yes Install is enabled in both
    // rows, also where the missing entry point leaves the registration in place.
    const Case cases[] = {
        {"No", "CondMgr.dll", IDNO, {}, {kRegistration}, {question}, kUninstallOnly},
        {"Yes", "CondMgr.dll", IDYES, {"CmRemoveConduitByCreatorID Qrth"}, {}, {question}, kInstallOnly},
        {"Yes without CmRemoveConduitByCreatorID",
         "CondMgr_without_CmRemoveConduitByCreatorID.dll",
         IDYES,
         {},
         {kRegistration},
         {question, {ids::kConduitManagerTooOld, ids::kErrorCaption}},
         kInstallOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Library(), kOlderLibrary);
        OpenWith({}, {kRegistration}, c.variant);
        ASSERT_EQ(Enabled(), kUninstallOnly);
        // Has to be set before the press: the question is asked and answered before Press returns.
        Window().answer = c.answer;
        Press(ids::kRemoveConduit);
        ExpectBoxes(c.boxes);
        EXPECT_EQ(Enabled(), c.buttons);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Registrations(), c.registrations);
        EXPECT_EQ(ReadBytes(Library()), kOlderLibrary) << "the library file stays";
        NextCase();
    }
}

// With the stand-in HotSync Manager; "HotSyncPath" names its program, so a restart starts another copy of it.
class HotSyncRestartTest : public InfoPageTest {
  protected:
    void SetUp() override {
        InfoPageTest::SetUp();
        SetEnvironmentVariableA("TAVIREL_STAND_IN_LOG", log_.c_str());
        SetEnvironmentVariableA("TAVIREL_STAND_IN_REPLY", nullptr);  // consents to shut down
        SetText(kPilotCoreKeyPath, "HotSyncPath", BesideThisProgram("hotsync_manager_stand_in.exe"));
    }

    void TearDown() override {
        EndHotSyncManagers();
        SetEnvironmentVariableA("TAVIREL_STAND_IN_LOG", nullptr);
        InfoPageTest::TearDown();
    }

    // The id starts at 0, so a null window gives 0, which matches no process that a test started.
    static DWORD ProcessOf(HWND window) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        return id;
    }

    // Waits for a HotSync Manager window of another process than notOf; its process, or 0 after the patience.
    static DWORD WaitForHotSyncManager(DWORD notOf = 0) {
        const DWORD start = GetTickCount();
        do {
            HWND window = FindHotSyncManager();
            if (window != nullptr && ProcessOf(window) != notOf)
                return ProcessOf(window);
            Sleep(20);
        } while (GetTickCount() - start < kPatienceMs);
        return 0;
    }

    // Starts the stand-in and waits for its window; its process id.
    DWORD StartHotSyncManager() {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        const std::string program = BesideThisProgram("hotsync_manager_stand_in.exe");
        if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return 0;
        // Closing the handles does not end the process; it is followed by its id and window from
        // here on.
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        // A window of some other process, such as a copy left running, counts as a failed start,
        // because the test would then watch the wrong one.
        return WaitForHotSyncManager() == started.dwProcessId ? started.dwProcessId : 0;
    }

    // Closes every stand-in still running, restarted ones included, and waits for each to end.
    static void EndHotSyncManagers() {
        // Searches again after each close, which is how several copies are all found. The early
        // return on a copy that does not end keeps this from looping for good.
        for (HWND window = FindHotSyncManager(); window != nullptr; window = FindHotSyncManager()) {
            // Opened before the close is posted, while the process is still there to be opened. A
            // null handle counts as ended, and the next search finds the window if it is not.
            HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(window));
            PostMessageA(window, WM_CLOSE, 0, 0);
            const bool ended = process == nullptr || WaitForSingleObject(process, kPatienceMs) == WAIT_OBJECT_0;
            if (process != nullptr)
                CloseHandle(process);
            if (!ended) {
                ADD_FAILURE() << "a HotSync Manager stand-in does not end";
                return;
            }
        }
    }

    Lines Log() const { return ReadLines(log_); }

    // Uses folder_ of the base fixture, which is constructed before this member.
    std::string log_ = folder_.File("hotsync-manager.log");
};

TEST_F(HotSyncRestartTest, WhatChangesTheRegistrationRestartsARunningHotSyncManager) {
    struct Case {
        const char* name;
        Lines switches;
        Lines registrations;
        int button;
        int answer;
        std::vector<Expected> boxes;
        bool restarted;
    };
    const Expected installed{ids::kConduitInstalled, ids::kConduitCaption};
    const Expected restarting{ids::kRestartingHotSyncManager, ids::kConduitCaption};
    const Expected question{ids::kRemoveConduitQuestion, ids::kConduitCaption, MB_YESNO};
    // The restart follows a success, including an install that found the conduit registered
    // already. Its box comes last, after the result or the question. The three rows that change
    // nothing must leave the running copy alone.
    const Case cases[] = {
        {"an install", {}, {}, ids::kInstallConduit, IDOK, {installed, restarting}, true},
        {"an install of a registered conduit",
         {},
         {kRegistration},
         ids::kInstallConduit,
         IDOK,
         {installed, restarting},
         true},
        {"a removal", {}, {kRegistration}, ids::kRemoveConduit, IDYES, {question, restarting}, true},
        {"a refused install", {"install-result -7"}, {}, ids::kInstallConduit, IDOK, {}, false},
        {"a failed install",
         {"fail CmSetCreatorName"},
         {},
         ids::kInstallConduit,
         IDOK,
         {{ids::kConduitNotInstalled, ids::kErrorCaption}},
         false},
        {"a No to the removal", {}, {kRegistration}, ids::kRemoveConduit, IDNO, {question}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log of the previous row, so that its first line belongs to the copy started
        // next.
        DeleteFileA(log_.c_str());
        const DWORD first = StartHotSyncManager();
        ASSERT_NE(first, 0u) << "the stand-in HotSync Manager did not start";
        // Held across the press, because the process may be gone afterwards and could not be
        // opened then. While the handle is open Windows does not reuse the id, so a different id
        // below really is another process.
        HANDLE firstProcess = OpenProcess(SYNCHRONIZE, FALSE, first);
        ASSERT_NE(firstProcess, nullptr);

        OpenWith(c.switches, c.registrations);
        Window().answer = c.answer;
        Press(c.button);
        ExpectBoxes(c.boxes);
        const Lines started = {"started " + std::to_string(first)};
        if (c.restarted) {
            // The first copy ends by itself after consenting; the one running then is the new start.
            EXPECT_EQ(WaitForSingleObject(firstProcess, kPatienceMs), static_cast<DWORD>(WAIT_OBJECT_0));
            const DWORD second = WaitForHotSyncManager(first);
            ASSERT_NE(second, 0u) << "no HotSync Manager running after the restart";
            const Lines log = Log();
            // The next line reads the first two entries, and the new copy's start makes a third.
            ASSERT_GE(log.size(), 3u);
            // The extra parentheses keep the macro from splitting its argument at the comma inside
            // the braces.
            EXPECT_EQ(Lines(log.begin(), log.begin() + 2), (Lines{started[0], "asked 1 0"}));
            EXPECT_NE(std::find(log.begin(), log.end(), "started " + std::to_string(second)), log.end());
        } else {
            // The shut-down message is answered before SendMessage returns: had it been sent, the log says so.
            EXPECT_EQ(Log(), started);
            EXPECT_EQ(ProcessOf(FindHotSyncManager()), first);
        }
        CloseHandle(firstProcess);
        // Ends the restarted copy as well, so the next row starts with none running.
        EndHotSyncManagers();
        NextCase();
    }
}

TEST_F(HotSyncRestartTest, WithoutARunningHotSyncManagerNothingIsRestarted) {
    // With a copy left running, the test would not show what it claims.
    ASSERT_FALSE(IsHotSyncManagerRunning());
    OpenWith();
    Press(ids::kInstallConduit);
    ExpectBoxes({{ids::kConduitInstalled, ids::kConduitCaption}});
    EXPECT_FALSE(IsHotSyncManagerRunning());
    EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace ui_testing
