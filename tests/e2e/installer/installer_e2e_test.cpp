// The setup program end to end under Wine: silent install into a folder with blanks in its path, the files,
// shortcuts and uninstall entry it leaves, the installed program's window, setup and uninstaller refusing while it
// runs, installs over itself and into another folder, and the silent uninstall; with the stand-in desktop sync
// software, the conduit's registration made and taken away again; run by a person, the uninstaller's settings
// question, the components page, and a whole install whose finish page starts the program through the shell.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "desktop_driver.h"
#include "support/conduit_manager_stand_in.h"
#include "support/temp_folder.h"
#include "tavirel_version.h"

namespace {

using desktop_driver::Process;
using testing_support::BesideThisProgram;
using testing_support::ReadBytes;
using Lines = std::vector<std::string>;

constexpr DWORD kSetupDeadline = 120000;
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavirel Desktop";
constexpr char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kSettingsKey[] = "Software\\Korvane\\QuorethDroplet";
constexpr char kCoreKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
constexpr char kRegistration[] = "Qrth|Hesperin.dll|Hesperin|Hesperin|2";
// The files setup puts into the install folder.
const char* const kInstalledFiles[] = {
    "TavirelDesktop.exe", "tavirel-convert.exe",     "libheif.dll",  "libde265.dll", "README.txt",
    "LICENSE.txt",        "THIRD-PARTY-NOTICES.txt", "Uninstall.exe"};
const char* const kShortcuts[] = {"Tavirel Desktop.lnk", "README.lnk", "Uninstall Tavirel Desktop.lnk"};

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    return path;
}
std::string StartMenuFolder() {
    return ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\Tavirel Desktop";
}
std::string DesktopShortcut() {
    return ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Tavirel Desktop.lnk";
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A value of the key as text (REG_SZ) or as its decimal number (REG_DWORD); nothing when missing.
std::optional<std::string> Value(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    if (type == REG_DWORD)
        return std::to_string(*reinterpret_cast<DWORD*>(data));
    return std::string(data);
}

void SetText(HKEY root, const char* path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The file's version resource: its fixed version as "1.0.0.0" and its ProductVersion text, or empty texts.
std::pair<std::string, std::string> FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    char* text = nullptr;
    UINT length = 0;
    WORD* translation = nullptr;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        !VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return {};
    // The strings' block is named by the first language and code page the resource lists.
    char query[64];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\ProductVersion", translation[0], translation[1]);
    if (!VerQueryValueA(info.data(), query, reinterpret_cast<void**>(&text), &length))
        return {};
    return {std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                std::to_string(LOWORD(fixed->dwFileVersionLS)),
            text};
}

// The uninstall entries whose DisplayName is Tavirel Desktop.
int TavirelUninstallEntries() {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallRoot, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return 0;
    int count = 0;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::string path = std::string(kUninstallRoot) + "\\" + name;
        if (Value(HKEY_LOCAL_MACHINE, path.c_str(), "DisplayName") == std::optional<std::string>("Tavirel Desktop"))
            ++count;
    }
    RegCloseKey(root);
    return count;
}

// Runs a command line to its end; its exit code, or nothing when it did not start or end.
std::optional<DWORD> Run(const std::string& commandLine) {
    Process process;
    std::string error;
    if (!process.Start(commandLine, error)) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    if (!process.WaitForExit(kSetupDeadline)) {
        ADD_FAILURE() << commandLine << " did not end";
        return std::nullopt;
    }
    return process.ExitCode();
}

// setup.exe /S with options, into folder (/D= is last and never quoted).
std::optional<DWORD> RunSetup(const std::string& folder, const std::string& options = "") {
    return Run("\"" + BesideThisProgram("TavirelDesktop-setup.exe") + "\" /S " + options + " /D=" + folder);
}

// Uninstall.exe as a person runs it: the uninstaller copies itself to the temporary folder, starts the copy and
// ends; the uninstall is over when that copy has ended.
class UninstallRun {
  public:
    UninstallRun() = default;
    UninstallRun(const UninstallRun&) = delete;
    UninstallRun& operator=(const UninstallRun&) = delete;
    ~UninstallRun() {
        for (HANDLE copy : copies_) {
            TerminateProcess(copy, 1);
            CloseHandle(copy);
        }
    }

    // Starts it with arguments and waits until the first one has ended and handed over to its copy.
    bool Start(const std::string& folder, const std::string& arguments) {
        std::string error;
        if (!first_.Start("\"" + folder + "\\Uninstall.exe\" " + arguments, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (!first_.WaitForExit(kSetupDeadline) || first_.ExitCode() != std::optional<DWORD>(0))
            return false;
        // The copy was started before the first one ended, so it is in the snapshot unless it has ended already.
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return false;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (entry.th32ParentProcessID == first_.Id()) {
                if (HANDLE copy = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE,
                                              entry.th32ProcessID))
                    copies_.push_back(copy);
            }
        }
        CloseHandle(snapshot);
        return true;
    }
    // True when the copy has ended; its exit code is then in ExitCode().
    bool WaitForEnd() {
        bool ended = true;
        for (HANDLE copy : copies_) {
            DWORD code = 0;
            ended = WaitForSingleObject(copy, kSetupDeadline) == WAIT_OBJECT_0 && ended;
            if (GetExitCodeProcess(copy, &code))
                exit_code_ = code;
            CloseHandle(copy);
        }
        copies_.clear();
        return ended;
    }
    std::optional<DWORD> ExitCode() const { return exit_code_; }

  private:
    Process first_;
    std::vector<HANDLE> copies_;
    std::optional<DWORD> exit_code_;
};

// The uninstaller's dialogs on the screen: its window (captioned with the page's subcaption after it) and its
// message boxes.
std::vector<HWND> UninstallerDialogs() {
    std::vector<HWND> found;
    for (HWND dialog : desktop_driver::FindWindows(0, desktop_driver::kDialogClass, nullptr)) {
        char caption[256] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        if (std::string(caption).rfind("Tavirel Desktop Uninstall", 0) == 0)
            found.push_back(dialog);
    }
    return found;
}

bool Uninstall(const std::string& folder) {
    UninstallRun run;
    if (!run.Start(folder, "/S") || !run.WaitForEnd())
        return false;
    EXPECT_EQ(run.ExitCode(), std::optional<DWORD>(0));
    return true;
}

class Installer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::MakeWineWindowsUnmanaged(); }
    void SetUp() override {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\U.S. Robotics");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Korvane");
    }
    void TearDown() override {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\U.S. Robotics");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    }

    // Nothing of setup is left: no file of its own in folder, no shortcut, no uninstall entry.
    static void ExpectNothingLeft(const std::string& folder) {
        for (const char* file : kInstalledFiles)
            EXPECT_FALSE(Exists(folder + "\\" + file)) << file;
        EXPECT_FALSE(Exists(StartMenuFolder()));
        EXPECT_FALSE(Exists(DesktopShortcut()));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_EQ(TavirelUninstallEntries(), 0);
    }
};

TEST_F(Installer, InstallsIntoAFolderWithBlanksRunsUpgradesAndUninstalls) {
    const std::string folder = "C:\\Program Files\\Tavirel Test Folder";
    ASSERT_FALSE(Exists(folder));
    ASSERT_EQ(RunSetup(folder), std::optional<DWORD>(0));

    // The files, the same bytes as built; README.txt as Windows reads it.
    for (const char* file : {"TavirelDesktop.exe", "tavirel-convert.exe", "libheif.dll", "libde265.dll"}) {
        const std::vector<std::uint8_t> built = ReadBytes(BesideThisProgram(file));
        ASSERT_FALSE(built.empty()) << file;
        EXPECT_EQ(ReadBytes(folder + "\\" + file), built) << file;
    }
    EXPECT_TRUE(Exists(folder + "\\Uninstall.exe"));
    const std::vector<std::uint8_t> readme = ReadBytes(folder + "\\README.txt");
    const std::string readme_text(readme.begin(), readme.end());
    EXPECT_EQ(readme_text.rfind(std::string("Tavirel Desktop ") + TAVIREL_VERSION_TEXT + "\r\n", 0), 0u);
    EXPECT_EQ(readme_text.find("\n"), readme_text.find("\r\n") + 1) << "README.txt has a line feed without CR";

    // The setup program and both programs carry the project's version.
    const std::string numbers = std::to_string(TAVIREL_VERSION_MAJOR) + "." + std::to_string(TAVIREL_VERSION_MINOR) +
                                "." + std::to_string(TAVIREL_VERSION_PATCH) + ".0";
    for (const std::string& file : {BesideThisProgram("TavirelDesktop-setup.exe"), folder + "\\TavirelDesktop.exe",
                                    folder + "\\tavirel-convert.exe"})
        EXPECT_EQ(FileVersion(file), std::make_pair(numbers, std::string(TAVIREL_VERSION_TEXT))) << file;

    for (const char* shortcut : kShortcuts)
        EXPECT_TRUE(Exists(StartMenuFolder() + "\\" + shortcut)) << shortcut;
    EXPECT_FALSE(Exists(DesktopShortcut())) << "the desktop shortcut is not a default";

    const std::pair<const char*, std::string> values[] = {
        {"DisplayName", "Tavirel Desktop"},
        {"DisplayVersion", TAVIREL_VERSION_TEXT},
        {"Publisher", "Korvane"},
        {"DisplayIcon", folder + "\\TavirelDesktop.exe"},
        {"InstallLocation", folder},
        {"UninstallString", "\"" + folder + "\\Uninstall.exe\""},
        {"QuietUninstallString", "\"" + folder + "\\Uninstall.exe\" /S"},
        {"NoModify", "1"},
        {"NoRepair", "1"},
        {"ConduitRegistered", "0"},
    };
    for (const auto& [name, want] : values)
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, name), std::optional<std::string>(want)) << name;
    // In KB, what the files take: setup counts each file in whole KB, rounded up, so at most one KB a file more.
    std::uint64_t bytes = 0;
    for (const char* file : kInstalledFiles)
        bytes += ReadBytes(folder + "\\" + file).size();
    const std::optional<std::string> size = Value(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_NEAR(std::stod(*size), static_cast<double>(bytes) / 1024, static_cast<double>(std::size(kInstalledFiles)));
    // Without the desktop sync software no registration is attempted.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\U.S. Robotics"));

    // The installed program starts and shows its window; setup and the uninstaller run meanwhile refuse (exit
    // code 3) and leave the running install alone.
    Process program;
    std::string error;
    ASSERT_TRUE(program.Start("\"" + folder + "\\TavirelDesktop.exe\"", error)) << error;
    HWND main = desktop_driver::WaitForWindow(program.Id(), nullptr, desktop_driver::kMainCaption);
    ASSERT_NE(main, nullptr) << "no window captioned Tavirel Desktop";
    EXPECT_EQ(RunSetup(folder), std::optional<DWORD>(3));
    {
        UninstallRun refused;
        ASSERT_TRUE(refused.Start(folder, "/S"));
        ASSERT_TRUE(refused.WaitForEnd());
        EXPECT_EQ(refused.ExitCode(), std::optional<DWORD>(3));
    }
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit());
    EXPECT_EQ(program.ExitCode(), std::optional<DWORD>(0));

    // Over itself: replaced in place, one uninstall entry, and the folder still counts as setup's own.
    ASSERT_EQ(RunSetup(folder), std::optional<DWORD>(0));
    EXPECT_EQ(TavirelUninstallEntries(), 1);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, "CreatedFolder"), std::optional<std::string>("1"));

    // A file of the user's in the folder, and settings of the program's, which silent mode keeps.
    testing_support::WriteLines(folder + "\\my notes.txt", {"mine"});
    SetText(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\preview").c_str(), "marker", "kept");
    ASSERT_TRUE(Uninstall(folder));
    ExpectNothingLeft(folder);
    EXPECT_EQ(testing_support::ReadLines(folder + "\\my notes.txt"), Lines{"mine"});
    EXPECT_EQ(Value(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\preview").c_str(), "marker"),
              std::optional<std::string>("kept"));

    // Installed into another folder over an install: the first is taken away, the folder setup made with it.
    ASSERT_TRUE(DeleteFileA((folder + "\\my notes.txt").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));
    ASSERT_EQ(RunSetup(folder), std::optional<DWORD>(0));
    const std::string moved = "C:\\Tavirel Moved";
    ASSERT_EQ(RunSetup(moved), std::optional<DWORD>(0));
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(TavirelUninstallEntries(), 1);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation"), std::optional<std::string>(moved));
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(Exists(moved + "\\" + file)) << file;
    for (const char* shortcut : kShortcuts)
        EXPECT_TRUE(Exists(StartMenuFolder() + "\\" + shortcut)) << shortcut;

    // A folder setup made itself goes when it is empty.
    ASSERT_TRUE(Uninstall(moved));
    ExpectNothingLeft(moved);
    EXPECT_FALSE(Exists(moved));
}

TEST_F(Installer, WithTheSyncSoftwareRegistersTheConduitAndTheUninstallRemovesIt) {
    testing_support::TempFolder core;
    const std::string core_path = core.Path().string() + "\\";
    const testing_support::ConduitManagerStandIn stand_in(core_path);
    ASSERT_TRUE(stand_in.Place());
    SetText(HKEY_CURRENT_USER, kCoreKey, "Path", core.Path().string());
    // A folder that was there before setup: the uninstall leaves it.
    const std::string folder = "C:\\Tavirel Own Folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));

    // Left out on the command line, the conduit is not registered.
    ASSERT_EQ(RunSetup(folder, "/NOCONDUIT /DESKTOPSHORTCUT"), std::optional<DWORD>(0));
    EXPECT_TRUE(stand_in.Registrations().empty());
    EXPECT_TRUE(stand_in.Calls().empty());
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, "ConduitRegistered"), std::optional<std::string>("0"));
    EXPECT_TRUE(Exists(DesktopShortcut()));

    // With the defaults, installed over the first: registered, and the desktop shortcut stays setup's own.
    ASSERT_EQ(RunSetup(folder), std::optional<DWORD>(0));
    EXPECT_EQ(stand_in.Registrations(), Lines{kRegistration});
    const std::vector<std::uint8_t> conduit = ReadBytes(BesideThisProgram("HesperinConduit.dll"));
    ASSERT_FALSE(conduit.empty());
    EXPECT_EQ(ReadBytes(core_path + "Hesperin.dll"), conduit);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, "ConduitRegistered"), std::optional<std::string>("1"));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallKey, "CreatedFolder"), std::optional<std::string>("0"));

    ASSERT_TRUE(Uninstall(folder));
    ExpectNothingLeft(folder);
    EXPECT_TRUE(stand_in.Registrations().empty());
    EXPECT_TRUE(Exists(folder)) << "setup did not make the folder, so the uninstall must not remove it";
    RemoveDirectoryA(folder.c_str());
}

// Run by a person: the uninstaller asks whether to keep the settings, and "No" takes exactly the program's own
// settings key away.
TEST_F(Installer, UninstallAnsweredNoRemovesTheSettingsOnly) {
    const std::string folder = "C:\\Tavirel Asked";
    ASSERT_EQ(RunSetup(folder), std::optional<DWORD>(0));
    const std::string preview = std::string(kSettingsKey) + "\\preview";
    SetText(HKEY_CURRENT_USER, preview.c_str(), "marker", "mine");
    SetText(HKEY_CURRENT_USER, "Software\\Korvane\\Other", "marker", "not the program's");

    UninstallRun run;
    ASSERT_TRUE(run.Start(folder, ""));
    HWND window = nullptr;
    ASSERT_TRUE(desktop_driver::WaitUntil([&] {
        const std::vector<HWND> dialogs = UninstallerDialogs();
        window = dialogs.empty() ? nullptr : dialogs.front();
        return window != nullptr;
    })) << "no uninstaller window";
    // The confirmation page's Uninstall button, then the question.
    desktop_driver::PostClick(GetDlgItem(window, IDOK));
    HWND question = nullptr;
    ASSERT_TRUE(desktop_driver::WaitUntil([&] {
        for (HWND box : UninstallerDialogs())
            if (desktop_driver::BoxText(box).find("Keep your Tavirel Desktop settings") != std::string::npos)
                question = box;
        return question != nullptr;
    }));
    EXPECT_EQ(GetWindowLongA(GetDlgItem(question, IDYES), GWL_STYLE) & BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON)
        << "keeping the settings is not the default answer";
    desktop_driver::PostClick(GetDlgItem(question, IDNO));
    // Done when the entry is gone; then Close ends it.
    ASSERT_TRUE(
        desktop_driver::WaitUntil([] { return !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey); }, kSetupDeadline));
    ASSERT_TRUE(desktop_driver::WaitUntil([&] { return IsWindowEnabled(GetDlgItem(window, IDOK)) != FALSE; }));
    desktop_driver::PostClick(GetDlgItem(window, IDOK));
    ASSERT_TRUE(run.WaitForEnd());

    ExpectNothingLeft(folder);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Korvane\\Other", "marker"),
              std::optional<std::string>("not the program's"));
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Korvane");
}

// Whether setup's window shows its licence page: the licence text, a rich edit box, on the page.
BOOL CALLBACK FindShownRichEdit(HWND child, LPARAM data) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (std::string(name).rfind("RichEdit", 0) == 0 && IsWindowVisible(child))
        *reinterpret_cast<HWND*>(data) = child;
    return TRUE;
}
bool LicenceShown(HWND window) {
    HWND edit = nullptr;
    EnumChildWindows(window, FindShownRichEdit, reinterpret_cast<LPARAM>(&edit));
    return edit != nullptr;
}

// The components page, run by a person: the conduit offered only with the sync software's Core folder, and tied to
// tavirel-convert, which registers it.
class ComponentsPage {
  public:
    // Starts setup and goes from the welcome page past the licence to the components page.
    bool Open() {
        std::string error;
        if (!setup_.Start("\"" + BesideThisProgram("TavirelDesktop-setup.exe") + "\"", error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (!desktop_driver::WaitUntil([&] { return (window_ = SetupWindow()) != nullptr; }))
            return false;
        desktop_driver::PostClick(GetDlgItem(window_, IDOK));
        if (!desktop_driver::WaitUntil([&] { return LicenceShown(window_); }))
            return false;
        desktop_driver::PostClick(GetDlgItem(window_, IDOK));
        return desktop_driver::WaitUntil([&] { return (tree_ = Tree()) != nullptr && Items().size() > 1; });
    }
    // The components in the order shown, and whether each is ticked.
    std::vector<HTREEITEM> Items() const {
        std::vector<HTREEITEM> items;
        for (auto item = Send(TVM_GETNEXTITEM, TVGN_ROOT, 0); item; item = Send(TVM_GETNEXTITEM, TVGN_NEXT, item))
            items.push_back(reinterpret_cast<HTREEITEM>(item));
        return items;
    }
    // NSIS's check box pictures: 1 unticked, 2 ticked, 5 ticked and read-only.
    static constexpr int kOff = 1, kOn = 2, kAlwaysOn = 5;
    std::vector<int> StateImages() const {
        std::vector<int> states;
        for (HTREEITEM item : Items())
            states.push_back(
                static_cast<int>(Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK) >> 12));
        return states;
    }
    // Ticks or unticks item with the space bar, as the keyboard does.
    void Toggle(HTREEITEM item) const {
        Send(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        PostMessageA(tree_, WM_KEYDOWN, VK_SPACE, 0);
        PostMessageA(tree_, WM_KEYUP, VK_SPACE, 0);
    }
    // Cancels setup and answers its "are you sure" with Yes; true when setup has ended.
    bool Cancel() {
        desktop_driver::PostClick(GetDlgItem(window_, IDCANCEL));
        HWND sure = nullptr;
        if (!desktop_driver::WaitUntil([&] {
                for (HWND box : desktop_driver::FindWindows(setup_.Id(), desktop_driver::kDialogClass, nullptr))
                    if (GetDlgItem(box, IDYES))
                        sure = box;
                return sure != nullptr;
            }))
            return false;
        desktop_driver::PostClick(GetDlgItem(sure, IDYES));
        return setup_.WaitForExit(kSetupDeadline);
    }

  private:
    HWND SetupWindow() const {
        for (HWND dialog : desktop_driver::FindWindows(setup_.Id(), desktop_driver::kDialogClass, nullptr)) {
            char caption[256] = {};
            GetWindowTextA(dialog, caption, sizeof caption);
            if (std::string(caption).rfind("Tavirel Desktop", 0) == 0)
                return dialog;
        }
        return nullptr;
    }
    static BOOL CALLBACK MatchTree(HWND child, LPARAM data) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) != WC_TREEVIEWA || !IsWindowVisible(child))
            return TRUE;
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
    }
    HWND Tree() const {
        HWND found = nullptr;
        EnumChildWindows(window_, MatchTree, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(tree_, message, wParam, lParam, SMTO_NORMAL, desktop_driver::kDeadline, &result);
        return static_cast<LRESULT>(result);
    }

    Process setup_;
    HWND window_ = nullptr;
    HWND tree_ = nullptr;
};

TEST_F(Installer, ComponentsPageOffersTheConduitOnlyWithTheSyncSoftware) {
    using Page = ComponentsPage;
    // The program, tavirel-convert and the desktop shortcut; no conduit without the Core folder.
    {
        Page page;
        ASSERT_TRUE(page.Open());
        EXPECT_EQ(page.StateImages(), (std::vector<int>{Page::kAlwaysOn, Page::kOn, Page::kOff}));
        EXPECT_TRUE(page.Cancel());
    }
    testing_support::TempFolder core;
    SetText(HKEY_CURRENT_USER, kCoreKey, "Path", core.Path().string());
    Page page;
    ASSERT_TRUE(page.Open());
    const std::vector<HTREEITEM> items = page.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(page.StateImages(), (std::vector<int>{Page::kAlwaysOn, Page::kOn, Page::kOff, Page::kOn}));
    // Without tavirel-convert no conduit, and choosing the conduit chooses tavirel-convert.
    page.Toggle(items[1]);
    const std::vector<int> without = {Page::kAlwaysOn, Page::kOff, Page::kOff, Page::kOff};
    EXPECT_TRUE(desktop_driver::WaitUntil([&] { return page.StateImages() == without; }));
    page.Toggle(items[3]);
    const std::vector<int> with = {Page::kAlwaysOn, Page::kOn, Page::kOff, Page::kOn};
    EXPECT_TRUE(desktop_driver::WaitUntil([&] { return page.StateImages() == with; }));
    EXPECT_TRUE(page.Cancel());
}

// Every text in a window and the windows inside it.
BOOL CALLBACK AddText(HWND child, LPARAM data) {
    reinterpret_cast<std::vector<std::string>*>(data)->push_back(desktop_driver::Text(child));
    return TRUE;
}
std::vector<std::string> Texts(HWND window) {
    std::vector<std::string> texts{desktop_driver::Text(window)};
    EnumChildWindows(window, AddText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// A tree view shown in the window: setup's components page.
BOOL CALLBACK FindShownTree(HWND child, LPARAM data) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (std::string(name) == WC_TREEVIEWA && IsWindowVisible(child))
        *reinterpret_cast<HWND*>(data) = child;
    return TRUE;
}

// The parent process of process id, and the parent's program name when it still runs.
std::pair<DWORD, std::string> ParentOf(DWORD id) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    std::vector<PROCESSENTRY32> entries;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        entries.push_back(entry);
    CloseHandle(snapshot);
    DWORD parent = 0;
    for (const PROCESSENTRY32& e : entries)
        if (e.th32ProcessID == id)
            parent = e.th32ParentProcessID;
    for (const PROCESSENTRY32& e : entries)
        if (parent != 0 && e.th32ProcessID == parent)
            return {parent, e.szExeFile};
    return {parent, ""};
}

// The visible controls of a window and of the windows inside it.
BOOL CALLBACK AddShown(HWND child, LPARAM data) {
    if (IsWindowVisible(child))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
    return TRUE;
}

// One page of setup's window, as a person sees it: saved as setup-pages/NAME.bmp beside this program once two
// pictures in a row agree, and laid out so that every control of the page stays inside the page, clear of the
// branding line below it.
void CheckPage(HWND window, HANDLE setup, const std::string& name) {
    ASSERT_TRUE(desktop_driver::Repaint(window, setup)) << name;
    std::string error;
    std::vector<std::uint8_t> previous, shown;
    ASSERT_TRUE(desktop_driver::WaitUntil([&] {
        previous = std::move(shown);
        shown = desktop_driver::CaptureWindow(window, error);
        return !shown.empty() && shown == previous;
    })) << name
        << ": " << error;
    const std::string folder = BesideThisProgram("setup-pages");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + name + ".bmp";
    EXPECT_TRUE(desktop_driver::WriteFileBytes(path, shown, error)) << error;
    std::printf("setup page: %s\n", path.c_str());

    // NSIS's window: the page is the dialog shown inside it, the branding text 1028 on the line below.
    constexpr int kBranding = 1028;
    HWND page = nullptr;
    for (HWND child = FindWindowExA(window, nullptr, desktop_driver::kDialogClass, nullptr); child;
         child = FindWindowExA(window, child, desktop_driver::kDialogClass, nullptr))
        if (IsWindowVisible(child))
            page = child;
    HWND branding = GetDlgItem(window, kBranding);
    ASSERT_NE(page, nullptr) << name;
    ASSERT_NE(branding, nullptr) << name;
    RECT page_rect{}, brand{};
    GetWindowRect(page, &page_rect);
    GetWindowRect(branding, &brand);
    std::vector<HWND> controls;
    EnumChildWindows(page, AddShown, reinterpret_cast<LPARAM>(&controls));
    for (HWND control : controls) {
        RECT r{};
        GetWindowRect(control, &r);
        const std::string what = name + ": control " + std::to_string(GetDlgCtrlID(control)) + " '" +
                                 desktop_driver::Text(control).substr(0, 40) + "'";
        EXPECT_TRUE(r.left >= page_rect.left && r.top >= page_rect.top && r.right <= page_rect.right &&
                    r.bottom <= page_rect.bottom)
            << what << " reaches out of the page";
        // The branding text sits on the line that ends the page area (hidden on the welcome and finish pages).
        if (IsWindowVisible(branding)) {
            EXPECT_LE(r.bottom, brand.top) << what << " runs into the branding line";
        }
    }
}

// Run by a person through every page (each saved as a picture and checked for overlaps): the pages carry the
// program's name and version at their foot, not NSIS's,
// and the finish page's "Start Tavirel Desktop" starts the program through Explorer, not as a child of setup,
// which runs with administrator rights.
TEST_F(Installer, FinishPageStartsTheProgramThroughTheShell) {
    const std::string folder = "C:\\Program Files\\Tavirel Start Test";
    Process setup;
    std::string error;
    ASSERT_TRUE(setup.Start("\"" + BesideThisProgram("TavirelDesktop-setup.exe") + "\" /D=" + folder, error)) << error;
    HWND window = nullptr;
    ASSERT_TRUE(desktop_driver::WaitUntil([&] {
        for (HWND dialog : desktop_driver::FindWindows(setup.Id(), desktop_driver::kDialogClass, nullptr))
            if (desktop_driver::Text(dialog).rfind("Tavirel Desktop", 0) == 0)
                window = dialog;
        return window != nullptr;
    }));
    const std::vector<std::string> texts = Texts(window);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Tavirel Desktop ") + TAVIREL_VERSION_TEXT),
              texts.end())
        << ::testing::PrintToString(texts);
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("Nullsoft"), std::string::npos) << text;

    // Welcome, licence, components, folder (Install), the files, finish; each page saved and its layout checked.
    HWND next = GetDlgItem(window, IDOK);
    auto button_reads = [&](const char* text) {
        return desktop_driver::WaitUntil([&] { return desktop_driver::Text(next) == text && IsWindowEnabled(next); },
                                         kSetupDeadline);
    };
    auto components_shown = [&] {
        HWND tree = nullptr;
        EnumChildWindows(window, FindShownTree, reinterpret_cast<LPARAM>(&tree));
        return tree != nullptr;
    };
    ASSERT_TRUE(button_reads("&Next >"));
    CheckPage(window, setup.Handle(), "1-welcome");
    desktop_driver::PostClick(next);
    ASSERT_TRUE(desktop_driver::WaitUntil([&] { return LicenceShown(window); }));
    ASSERT_TRUE(button_reads("&Next >"));
    CheckPage(window, setup.Handle(), "2-licence");
    desktop_driver::PostClick(next);
    ASSERT_TRUE(desktop_driver::WaitUntil(components_shown));
    ASSERT_TRUE(button_reads("&Next >"));
    CheckPage(window, setup.Handle(), "3-components");
    desktop_driver::PostClick(next);
    ASSERT_TRUE(button_reads("&Install"));
    CheckPage(window, setup.Handle(), "4-folder");
    desktop_driver::PostClick(next);
    // Once the files are in, setup goes on to the finish page by itself.
    ASSERT_TRUE(button_reads("&Finish"));
    CheckPage(window, setup.Handle(), "5-finish");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    desktop_driver::PostClick(next);
    ASSERT_TRUE(setup.WaitForExit(kSetupDeadline));

    const HWND program = desktop_driver::WaitForWindow(0, desktop_driver::kDialogClass, desktop_driver::kMainCaption);
    ASSERT_NE(program, nullptr) << "the finish page did not start Tavirel Desktop";
    DWORD id = 0;
    GetWindowThreadProcessId(program, &id);
    const auto [parent, name] = ParentOf(id);
    EXPECT_NE(parent, setup.Id()) << "setup started the program itself, with its own rights";
    if (!name.empty()) {
        EXPECT_EQ(lstrcmpiA(name.c_str(), "explorer.exe"), 0) << name;
    }
    PostMessageA(program, WM_CLOSE, 0, 0);
    EXPECT_TRUE(desktop_driver::WaitUntilGone(program));
    EXPECT_TRUE(Uninstall(folder));
}

}  // namespace
