// HesperinConduit.dll loaded as the HotSync Manager loads it: its resources, exports and action dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/windows_program.h"
#include "tavirel_version.h"

namespace {

using ConfigureConduitFn = std::int32_t(__cdecl*)(void*);

constexpr char kConduitKey[] = "Software\\Korvane\\QuorethDroplet\\conduit";
using GetConduitNameFn = std::int32_t(__cdecl*)(char*, std::uint16_t);
using GetConduitVersionFn = std::uint32_t(__cdecl*)();

class ConduitLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Before the first window exists.
        testing_support::MakeWineWindowsUnmanaged();
        module_ = LoadLibraryA("HesperinConduit.dll");
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "HesperinConduit.dll did not load: " << GetLastError(); }

    template <typename Fn>
    static Fn Export(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    static std::string Text(UINT id) {
        std::array<char, 512> text{};
        const int length = LoadStringA(module_, id, text.data(), static_cast<int>(text.size()));
        return std::string(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
    }

    static HMODULE module_;
};

HMODULE ConduitLibrary::module_ = nullptr;

TEST_F(ConduitLibrary, StringTableHoldsTheMessagesAndExampleAddresses) {
    EXPECT_EQ(Text(4),
              "Can't create photo of the day.\nPlease make sure there isn't already image file that has the same "
              "name on PalmPilot");
    EXPECT_EQ(Text(5), "Can't write photo of the day.  Please make sure there is enough memory on PalmPilot.");
    EXPECT_EQ(Text(6), "There is no photo of the day image file.");
    EXPECT_EQ(Text(7), "Can't download Photo of the Day Image.  Make sure that the internet connection is active.");
    EXPECT_EQ(Text(8),
              "The photo source in the conduit's settings is neither a folder nor an http:// or https:// address.");
    const std::string suffixes[] = {".example/photo_sc/DIZA_04.PRC", ".example/photo_sc/DIZA_16.PRC"};
    for (UINT id = 1; id <= 2; ++id) {
        const std::string address = Text(id);
        EXPECT_EQ(address.rfind("http://", 0), 0u) << address;
        const std::string& suffix = suffixes[id - 1];
        ASSERT_GE(address.size(), suffix.size()) << address;
        EXPECT_EQ(address.substr(address.size() - suffix.size()), suffix);
    }
}

TEST_F(ConduitLibrary, VersionResource) {
    std::array<char, MAX_PATH> path{};
    ASSERT_GT(GetModuleFileNameA(module_, path.data(), MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.data(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.data(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The project's version with the conduit's build number, in numbers and as "1, 0, 0, 1" text.
    const unsigned numbers[] = {TAVIREL_VERSION_MAJOR, TAVIREL_VERSION_MINOR, TAVIREL_VERSION_PATCH,
                                TAVIREL_CONDUIT_BUILD};
    EXPECT_EQ(TAVIREL_CONDUIT_BUILD, 1);
    EXPECT_EQ(fixed->dwFileVersionMS, (numbers[0] << 16) | numbers[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, (numbers[2] << 16) | numbers[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    const std::string text = std::to_string(numbers[0]) + ", " + std::to_string(numbers[1]) + ", " +
                             std::to_string(numbers[2]) + ", " + std::to_string(numbers[3]);

    const std::pair<const char*, const char*> values[] = {
        {"FileVersion", text.c_str()},
        {"ProductVersion", text.c_str()},
        {"InternalName", "HesperinConduit"},
        {"OriginalFilename", "HesperinConduit.DLL"},
        {"FileDescription", "HesperinConduit DLL"},
        {"ProductName", "HesperinConduit Dynamic Link Library"},
    };
    for (const auto& [name, want] : values) {
        char* value = nullptr;
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << name;
        EXPECT_STREQ(value, want);
    }
}

TEST_F(ConduitLibrary, NameAndVersionThroughTheExports) {
    auto get_name = Export<GetConduitNameFn>("GetConduitName");
    auto get_version = Export<GetConduitVersionFn>("GetConduitVersion");
    ASSERT_NE(get_name, nullptr);
    ASSERT_NE(get_version, nullptr);
    std::array<char, 10> name;
    name.fill('x');
    EXPECT_EQ(get_name(name.data(), 10), 0);
    EXPECT_STREQ(name.data(), "Quoreth P");
    EXPECT_EQ(get_version(), 0x100u);
}

// What the timer does to the dialog once it is up, and what it found there.
struct DialogScript {
    int click_choice = -1;  // control 404 + index, or -1 to leave the choice
    bool tick_default = false;
    int end_with = IDOK;
    bool seen = false;
    int checked_choice = -1;
    bool choices_1_2_disabled = false;
    bool choices_0_3_enabled = false;
    std::string name_text;
    const char* type_source = nullptr;  // typed into "Photos from" before the dialog ends, or nullptr
    std::string source_text;            // what "Photos from" showed when the dialog opened
    // A message box OK raises over the dialog is answered so; when the dialog is still up after it, it is ended
    // with after_box.
    int box_answer = IDYES;
    int after_box = IDCANCEL;
    int boxes = 0;
    std::string box_text;  // the last box's text
    bool ended_after_box = false;
};

DialogScript* g_script = nullptr;

// A visible dialog window of this thread owned by owner (nullptr: the conduit's own dialog, which has none).
struct DialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM search) {
    auto& wanted = *reinterpret_cast<DialogSearch*>(search);
    std::array<char, 16> name{};
    GetClassNameA(window, name.data(), static_cast<int>(name.size()));
    if (std::strcmp(name.data(), "#32770") == 0 && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == wanted.owner) {
        wanted.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindThreadDialog(HWND owner) {
    DialogSearch search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The message box over the dialog answered, or the dialog ended once the box is gone and the dialog stayed.
void DriveAfterOk(HWND dialog, DialogScript& script) {
    if (HWND box = FindThreadDialog(dialog)) {
        std::array<char, 512> text{};
        GetDlgItemTextA(box, 0xFFFF, text.data(), static_cast<int>(text.size()));
        script.box_text = text.data();
        ++script.boxes;
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(script.box_answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, script.box_answer)));
    } else if (script.boxes > 0 && !script.ended_after_box) {
        script.ended_after_box = true;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(script.after_box, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, script.after_box)));
    }
}

// The timer keeps ticking until the call returns: it is also what wakes the dialog's loop after it ends.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindThreadDialog(nullptr);
    if (!dialog || !g_script)
        return;
    if (g_script->seen) {
        DriveAfterOk(dialog, *g_script);
        return;
    }
    DialogScript& script = *g_script;
    script.seen = true;
    for (int i = 0; i < 4; ++i) {
        if (IsDlgButtonChecked(dialog, 404 + i) == BST_CHECKED)
            script.checked_choice = i;
    }
    script.choices_1_2_disabled =
        !IsWindowEnabled(GetDlgItem(dialog, 405)) && !IsWindowEnabled(GetDlgItem(dialog, 406));
    script.choices_0_3_enabled = IsWindowEnabled(GetDlgItem(dialog, 404)) && IsWindowEnabled(GetDlgItem(dialog, 407));
    std::array<char, 64> text{};
    GetDlgItemTextA(dialog, 402, text.data(), static_cast<int>(text.size()));
    script.name_text = text.data();
    std::array<char, 1100> source{};
    GetDlgItemTextA(dialog, 410, source.data(), static_cast<int>(source.size()));
    script.source_text = source.data();
    if (script.type_source)
        SetDlgItemTextA(dialog, 410, script.type_source);

    if (script.click_choice >= 0)
        SendDlgItemMessageA(dialog, 404 + script.click_choice, BM_CLICK, 0, 0);
    if (script.tick_default)
        SendDlgItemMessageA(dialog, 408, BM_CLICK, 0, 0);
    // What the button itself would send; a BM_CLICK that closes the dialog costs Wine two seconds.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(script.end_with, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, script.end_with)));
}

// The HotSync Manager's sync preference record: the kind at 516, the action at 520.
struct PreferenceRecord {
    std::array<std::uint8_t, 600> bytes;

    explicit PreferenceRecord(std::int32_t action) {
        bytes.fill(0xCD);
        std::memcpy(bytes.data() + 520, &action, 4);
    }
    std::int32_t At(std::size_t offset) const {
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
};

// The conduit's configuration dialog over record, driven by script from a timer; what ConfigureConduit returned.
std::int32_t ConfigureScripted(ConfigureConduitFn configure, DialogScript& script, PreferenceRecord& record) {
    g_script = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveDialog);
    const std::int32_t result = configure(record.bytes.data());
    KillTimer(nullptr, timer);
    g_script = nullptr;
    return result;
}

TEST_F(ConduitLibrary, ConfigureConduitThroughItsDialog) {
    auto configure = Export<ConfigureConduitFn>("ConfigureConduit");
    ASSERT_NE(configure, nullptr);
    struct Case {
        std::int32_t action;
        int click_choice;
        bool tick_default;
        int end_with;
        int want_preselected;
        std::int32_t want_result, want_kind, want_action;
    };
    const Case cases[] = {
        {6, 0, true, IDOK, 3, 0, 1, 0},       // choose the download, set as default
        {0, 3, false, IDOK, 0, 0, 2, 6},      // do nothing for the next HotSync only
        {1, -1, false, IDOK, 0, 0, 2, 0},     // action 1 keeps the dialog's own first choice
        {42, -1, true, IDOK, 3, 0, 1, 6},     // an unknown action shows "do nothing"
        {0, 3, true, IDCANCEL, 0, -1, 0, 0},  // cancelled: nothing but the kind changes
        {6, 0, false, IDCANCEL, 3, -1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + ", choice " + std::to_string(c.click_choice));
        DialogScript script;
        script.click_choice = c.click_choice;
        script.tick_default = c.tick_default;
        script.end_with = c.end_with;
        PreferenceRecord record(c.action);
        const std::int32_t result = ConfigureScripted(configure, script, record);

        ASSERT_TRUE(script.seen);
        EXPECT_EQ(script.checked_choice, c.want_preselected);
        EXPECT_TRUE(script.choices_1_2_disabled);
        EXPECT_TRUE(script.choices_0_3_enabled);
        EXPECT_EQ(script.name_text, "Quoreth Photo of the Day");
        EXPECT_EQ(result, c.want_result);
        EXPECT_EQ(record.At(516), c.want_kind);
        EXPECT_EQ(record.At(520), c.want_action);
        for (std::size_t i = 0; i < record.bytes.size(); ++i) {
            if (i < 516 || i >= 524) {
                ASSERT_EQ(record.bytes[i], 0xCD) << "byte " << i << " touched";
            }
        }
    }
}

// The photo source under the conduit's settings key, as ConfigureConduit left it; nothing when the value is gone.
std::optional<std::string> StoredPhotoSource() {
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kConduitKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    std::array<char, 2048> text{};
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(text.size() - 1);
    const LONG status =
        RegQueryValueExA(raw, "photo source", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(raw);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(text.data());
}

void StorePhotoSource(const std::string& source) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kConduitKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(raw, "photo source", 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                   static_cast<DWORD>(source.size() + 1));
    RegCloseKey(raw);
}

// "Photos from" shows the stored source; OK keeps what the box then holds (an emptied box removes the value), Cancel
// leaves the value as it was; the action works as without the box.
TEST_F(ConduitLibrary, PhotosFromBoxIsKeptOnOkAndUntouchedOnCancel) {
    auto configure = Export<ConfigureConduitFn>("ConfigureConduit");
    ASSERT_NE(configure, nullptr);
    struct Case {
        const char* stored;  // before the dialog; nullptr for no value
        const char* typed;   // nullptr to leave the box
        int end_with;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {nullptr, "C:\\Users\\me\\Photo of the day", IDOK, "C:\\Users\\me\\Photo of the day"},
        {"C:\\potd", "  http://photos.example.test/me/  ", IDOK, "http://photos.example.test/me/"},
        {"C:\\potd", "http://photos.example.test/me/", IDCANCEL, "C:\\potd"},
        {"C:\\potd", nullptr, IDOK, "C:\\potd"},
        {"C:\\potd", "", IDOK, std::nullopt},
        {nullptr, "D:\\elsewhere", IDCANCEL, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " -> " + (c.typed ? c.typed : "(left)"));
        RegDeleteKeyA(HKEY_CURRENT_USER, kConduitKey);
        if (c.stored)
            StorePhotoSource(c.stored);
        DialogScript script;
        script.click_choice = 3;
        script.type_source = c.typed;
        script.end_with = c.end_with;
        PreferenceRecord record(0);
        const std::int32_t result = ConfigureScripted(configure, script, record);

        ASSERT_TRUE(script.seen);
        EXPECT_EQ(script.source_text, c.stored ? c.stored : "");
        EXPECT_EQ(StoredPhotoSource(), c.want);
        EXPECT_EQ(result, c.end_with == IDOK ? 0 : -1);
        EXPECT_EQ(record.At(520), c.end_with == IDOK ? 6 : 0);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kConduitKey);
}

// OK takes an address or an existing folder as it is, asks before keeping a folder it cannot find (a share may be
// offline, a folder still to be published into), and sends the person back to the box for a source the conduit
// could never use; the dialog then stays until it is ended.
TEST_F(ConduitLibrary, PhotosFromBoxAsksAboutAFolderItCannotFindAndRefusesOtherSchemes) {
    auto configure = Export<ConfigureConduitFn>("ConfigureConduit");
    ASSERT_NE(configure, nullptr);
    std::array<char, MAX_PATH> windows{};
    ASSERT_GT(GetWindowsDirectoryA(windows.data(), static_cast<UINT>(windows.size())), 0u);
    struct Case {
        std::string typed;
        int box_answer;          // what a box is answered, when one comes
        const char* box_starts;  // the box's text starts so; nullptr when no box may come
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {windows.data(), IDYES, nullptr, std::string(windows.data())},
        {"https://photos.example.test/", IDYES, nullptr, "https://photos.example.test/"},
        {"C:\\nowhere\\potd", IDYES, "The folder \"C:\\nowhere\\potd\" cannot be found.", "C:\\nowhere\\potd"},
        {"C:\\nowhere\\potd", IDNO, "The folder \"C:\\nowhere\\potd\" cannot be found.", "C:\\old"},
        {"ftp://photos.example.test/", IDOK, "Photos from: name a folder or an http:// or https:// address", "C:\\old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " answered " + std::to_string(c.box_answer));
        RegDeleteKeyA(HKEY_CURRENT_USER, kConduitKey);
        StorePhotoSource("C:\\old");
        DialogScript script;
        script.type_source = c.typed.c_str();
        script.box_answer = c.box_answer;
        PreferenceRecord record(0);
        const std::int32_t result = ConfigureScripted(configure, script, record);

        ASSERT_TRUE(script.seen);
        if (c.box_starts) {
            EXPECT_EQ(script.boxes, 1);
            EXPECT_EQ(script.box_text.rfind(c.box_starts, 0), 0u) << script.box_text;
        } else {
            EXPECT_EQ(script.boxes, 0) << script.box_text;
        }
        EXPECT_EQ(StoredPhotoSource(), c.want);
        // Kept means the dialog ended with OK; sent back, it was ended with Cancel afterwards.
        EXPECT_EQ(result, c.want == std::string("C:\\old") ? -1 : 0);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kConduitKey);
}

}  // namespace
