// The window tests' shared parts: the recording presenter, the registry clean-up, and the messages of clicks and drops.
#include "win32/ui/ui_fixture.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "imaging/handheld_conversion.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/registry_store.h"
#include "platform/system_text.h"
#include "settings/registry_paths.h"
#include "support/windows_program.h"
#include "ui/dialog.h"
#include "ui/resource_ids.h"

namespace ui_testing {

namespace {

// The whole tree below this key in HKEY_CURRENT_USER is deleted before and after each test, so
// nothing kept there by hand survives a run.
constexpr char kOurSoftwareKey[] = "Software\\Korvane";

// The static makes the set-up run once per process. Later calls only check its result again, so
// one failure is reported by every test that follows.
void PrepareWindowing() {
    static const bool prepared = [] {
        testing_support::MakeWineWindowsUnmanaged();
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES;
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    ASSERT_TRUE(prepared);
}

void DeleteOurSettings() {
    platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser), kOurSoftwareKey);
}

}  // namespace

// Takes the place of the file dialog: it notes the folder the dialog would start in and answers
// with openPath. An empty openPath plays a cancelled dialog.
bool TestMainDialog::AskOpenPath(const std::string& folder, std::string& path) {
    openFolders.push_back(folder);
    path = openPath;
    return !openPath.empty();
}

// Each call adds one entry to both lists, so an empty proposedNames proves that no name was asked
// for.
bool TestMainDialog::AskSavePath(const std::string& folder, const std::string& proposed, std::string& path) {
    saveFolders.push_back(folder);
    proposedNames.push_back(proposed);
    path = savePath;
    return !savePath.empty();
}

std::string Text(UINT id) {
    return LoadResourceString(id);
}

std::optional<DWORD> ReadSetting(const char* name) {
    return testing_support::ReadRegistryNumber(kSettingsKeyPath, name);
}

// Creates the key if it is missing, as it is after SetUp has cleared the registry.
void WriteSetting(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // EXPECT and not ASSERT, so that a failed write still goes on to close the key.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The first channel grows from left to right and the second from top to bottom. The seed shifts
// only the third, by 97 a step, so pictures of one size can differ.
std::vector<std::uint8_t> GradientJpeg(int width, int height, int seed) {
    return testing_support::EncodeJpeg(width, height, 3, [=](int x, int y, std::uint8_t* out) {
        // Dividing by width - 1 lets the last column reach 255 (639 * 255 / 639 for a width of
        // 640). A width of 1 divides by 1 instead of 0.
        out[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
        out[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
        out[2] = static_cast<std::uint8_t>((x * 3 + y * 5 + seed * 97) & 0xFF);
    });
}

// Copies whole rows by stride, with any padding at their ends. An invalid raster gives an empty
// vector, so two invalid rasters compare equal.
std::vector<std::uint8_t> Pixels(const CRasterImage& raster) {
    if (!raster.IsValid())
        return {};
    const std::uint8_t* bits = raster.GetBits();
    return std::vector<std::uint8_t>(bits, bits + static_cast<std::size_t>(raster.GetHeight()) * raster.GetStride());
}

// Compares with the whole mask, so a style made of several flags counts only when all of them are
// set.
bool HasStyle(HWND window, LONG style) {
    return (GetWindowLongA(window, GWL_STYLE) & style) == style;
}

bool HasExStyle(HWND window, LONG style) {
    return (GetWindowLongA(window, GWL_EXSTYLE) & style) == style;
}

bool IsChecked(HWND button) {
    return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_CLICK is sent, not posted, so the parent has handled the click when this returns. The ASSERT
// leaves only this function; the calling test goes on.
void Click(HWND button) {
    ASSERT_NE(button, nullptr);
    SendMessageA(button, BM_CLICK, 0, 0);
}

// TBM_SETPOS moves the slider without telling the parent, so the WM_HSCROLL of a real drag is sent
// by hand. The move comes first, so a handler that asks the slider finds the new position.
void MoveTrackbar(HWND trackbar, int position, int code) {
    ASSERT_NE(trackbar, nullptr);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    SendMessageA(GetParent(trackbar), WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(trackbar));
}

// Sends only the notification and leaves the bar where it is; moving it is up to the handler.
void Scroll(HWND bar, UINT message, int code, int position) {
    ASSERT_NE(bar, nullptr);
    SendMessageA(GetParent(bar), message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(bar));
}

// TCM_SETCURSEL changes the tab without sending TCN_SELCHANGE, so the dialog is sent that
// notification here as the tab control would.
void SelectTab(CMainDialog& dialog, int index) {
    HWND tabs = dialog.GetItem(ids::kTabs);
    SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR header{};
    header.hwndFrom = tabs;
    header.idFrom = ids::kTabs;
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageA(dialog.GetHwnd(), WM_NOTIFY, ids::kTabs, reinterpret_cast<LPARAM>(&header));
}

// Builds the block a drop from the shell carries: a DROPFILES header, then each path with its
// terminating zero, then one more zero to end the list.
void DropFiles(HWND window, const std::vector<std::string>& paths) {
    std::vector<std::wstring> wide;
    // The extra wchar_t is the list's closing zero. One path of 8 characters needs 20 + 2 + 9 * 2
    // = 40 bytes.
    std::size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::string& path : paths) {
        wide.push_back(platform::Utf8ToWide(path));
        size += (wide.back().size() + 1) * sizeof(wchar_t);
    }
    HGLOBAL memory = GlobalAlloc(GHND, size);
    ASSERT_NE(memory, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset of the names from the start of the block. fWide marks them as UTF-16, so names in
    // any script arrive whole.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : wide) {
        std::memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        names += path.size() + 1;
    }
    *names = L'\0';
    GlobalUnlock(memory);
    // Under the WM_DROPFILES protocol the receiver releases the block with DragFinish, so it is
    // not freed here.
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// Makes the reference picture that tests compare the window's with. The pointer is never null: a
// failed decode shows only in the picture itself.
std::unique_ptr<CHandheldPicture> FullDecodePicture(const std::string& path,
                                                    const CHandheldPicture::Settings& settings) {
    auto picture = std::make_unique<CHandheldPicture>();
    picture->settings = settings;
    picture->SetColourPicture([&](CRasterImage& colour) {
        CRasterImage decoded;
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        if (!file.IsOpen() || !LoadJpeg(file.Get(), decoded))
            return false;
        const handheld::FittedSize size = handheld::FitSize(decoded);
        // The sizes are narrowed to 16 bits below; a width of 40000 would turn into -25536, so it
        // is refused first.
        if (size.width > 32767 || size.height > 32767 ||
            !colour.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32))
            return false;
        handheld::Resample(decoded, colour);
        return true;
    });
    return picture;
}

// Handles what was posted, such as a WM_CLOSE, and returns once the queue is empty, without
// waiting.
void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The presenter records messages instead of showing boxes, which would stop the run. It looks at
// dialog_ on each call, so it follows whichever window is open.
UiTest::UiTest()
    : presenter_([this](const platform::Message& message) {
          if (message.caption == "JPEG Library Error") {
              // Kept apart from the window's boxes, so the count that Load compares does not
              // change.
              libraryMessages_.push_back({message.text, message.caption});
              return platform::MessageAnswer::Ok;
          }
          if (!dialog_) {
              ADD_FAILURE() << "a box without a window: " << message.text;
              return platform::MessageAnswer::Ok;
          }
          // The style a message box would be given, as the tests compare it.
          UINT style = message.buttons == platform::MessageButtons::YesNo ? MB_YESNO : MB_OK;
          if (message.icon == platform::MessageIcon::Error)
              style |= MB_ICONERROR;
          else if (message.icon == platform::MessageIcon::Exclamation)
              style |= MB_ICONEXCLAMATION;
          dialog_->boxes.push_back({static_cast<HWND>(message.owner), message.text, message.caption, style});
          // Any answer other than IDYES counts as No.
          if (message.buttons == platform::MessageButtons::YesNo)
              return dialog_->answer == IDYES ? platform::MessageAnswer::Yes : platform::MessageAnswer::No;
          return platform::MessageAnswer::Ok;
      }) {}

// The settings are cleared before the test body runs, so OpenWindow finds only what the test
// itself has written.
void UiTest::SetUp() {
    DesktopFixture::SetUp();
    PrepareWindowing();
    DeleteOurSettings();
}

void UiTest::TearDown() {
    // Closing the window stores its settings, so this must come before DeleteOurSettings. A test
    // that closed its window, or opened none, skips it.
    if (dialog_ && dialog_->GetHwnd())
        DestroyWindow(dialog_->GetHwnd());
    dialog_.reset();
    // Drains what is still posted, so that it does not reach the next test.
    PumpMessages();
    DeleteOurSettings();
    DesktopFixture::TearDown();
}

// Starts a new dialog object with empty records, so lists such as openFolders hold only what this
// window did.
TestMainDialog& UiTest::OpenWindow() {
    dialog_ = std::make_unique<TestMainDialog>();
    EXPECT_TRUE(dialog_->CreateModeless(nullptr));
    EXPECT_NE(dialog_->GetHwnd(), nullptr);
    return *dialog_;
}

// Only the window goes; the object stays in dialog_, and its records can still be read.
void UiTest::CloseWindow() {
    ASSERT_TRUE(dialog_ && dialog_->GetHwnd());
    EXPECT_TRUE(DestroyWindow(dialog_->GetHwnd()));
    EXPECT_EQ(dialog_->GetHwnd(), nullptr);
}

std::string UiTest::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder_.File(name);
    testing_support::WriteBytes(path, bytes);
    return path;
}

// Needs OpenWindow first. Counting the boxes before and after lets earlier ones stand, and a new
// one fails the load with its text.
void UiTest::Load(const std::string& path) {
    const std::size_t before = dialog_->boxes.size();
    dialog_->LoadPicture(path);
    ASSERT_EQ(dialog_->boxes.size(), before) << "loading " << path << ": " << dialog_->boxes.back().text;
    ASSERT_TRUE(dialog_->GetImagePage().HasPicture());
}

}  // namespace ui_testing
