// What the window tests share: the main window with its boxes and file dialogs recorded instead of shown, a
// fixture that gives each test a clean settings key, a Core folder and JPEG files of its own, and the messages
// Windows would send for clicks, slider and scroll bar moves, tab changes and dropped files.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/handheld_picture.h"
#include "imaging/raster_image.h"
#include "native/hotsync/desktop_fixture.h"
#include "platform/message_presenter.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"
#include "ui/main_dialog.h"

namespace ui_testing {

struct ShownBox {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
};

// The main window with AskOpenPath and AskSavePath answered by the test, and the boxes of the window and its pages
// (every message but the JPEG library's) recorded by the fixture's presenter.
class TestMainDialog : public CMainDialog {
  public:
    std::vector<ShownBox> boxes;
    std::vector<std::string> proposedNames;  // what each Save proposed
    std::vector<std::string> openFolders;    // where each Open started
    std::vector<std::string> saveFolders;    // where each Save started
    std::string savePath;                    // the answer to Save's question; empty: the person cancels
    std::string openPath;                    // the answer to Open's question; empty: the person cancels
    int answer = IDOK;                       // what the person answers every box with

  protected:
    bool AskOpenPath(const std::string& folder, std::string& path) override;
    bool AskSavePath(const std::string& folder, const std::string& proposed, std::string& path) override;
};

// A string of the program's string table.
std::string Text(UINT id);

// The settings key's DWORD value; nothing when it is missing or of another type.
std::optional<DWORD> ReadSetting(const char* name);
void WriteSetting(const char* name, DWORD value);

// A gradient picture, different for each seed.
std::vector<std::uint8_t> GradientJpeg(int width, int height, int seed = 0);

// The working pictures the full decode (LoadJpeg, the whole photo at full size) of path gives with settings: what the
// window's own load must match byte for byte. The picture is empty when the photo cannot be read.
std::unique_ptr<CHandheldPicture> FullDecodePicture(const std::string& path,
                                                    const CHandheldPicture::Settings& settings);

// Height x stride bytes of the raster's pixels; empty for an empty raster.
std::vector<std::uint8_t> Pixels(const CRasterImage& raster);

bool HasStyle(HWND window, LONG style);
bool HasExStyle(HWND window, LONG style);
bool IsChecked(HWND button);

// A click as the button itself turns it into BN_CLICKED (auto check boxes and radio buttons change state).
void Click(HWND button);
// The thumb moved to position, then the notification the trackbar sends its parent.
void MoveTrackbar(HWND trackbar, int position, int code);
// A scroll bar control's notification to its parent: WM_HSCROLL or WM_VSCROLL.
void Scroll(HWND bar, UINT message, int code, int position = 0);
// The person picks tab index.
void SelectTab(CMainDialog& dialog, int index);
// A drop of paths (UTF-8) as Explorer hands it over: DROPFILES with wide names; the receiver frees it.
void DropFiles(HWND window, const std::vector<std::string>& paths);
// Everything posted to this thread's windows so far, dispatched.
void PumpMessages();

class UiTest : public testing_support::DesktopFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the main window, modeless and hidden; its pages and settings are set up.
    TestMainDialog& OpenWindow();
    // Destroys it, which writes the settings.
    void CloseWindow();
    TestMainDialog& Window() { return *dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_->GetHwnd(), id); }
    HWND ImageItem(int id) { return dialog_->GetImagePage().GetItem(id); }

    // Writes bytes as name in the test's folder and gives the path.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::string WriteJpeg(const std::string& name, int width, int height, int seed = 0) {
        return WriteFile(name, GradientJpeg(width, height, seed));
    }
    // LoadPicture of a picture that must load without a word.
    void Load(const std::string& path);

    testing_support::TempFolder folder_;
    std::unique_ptr<TestMainDialog> dialog_;
    std::vector<testing_support::ShownMessage> libraryMessages_;  // the JPEG library's own messages
    // Every message of the program, recorded instead of shown: the library's in libraryMessages_, the rest in the
    // window's boxes.
    platform::ScopedMessagePresenter presenter_;

  public:
    UiTest();
};

}  // namespace ui_testing
