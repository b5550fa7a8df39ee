// CMainDialog: the program's one window. It loads a JPEG (Open, a dropped file or the command line), hands it to
// the Image page, and writes the handheld image file for Save and for Send To HotSync.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "handheld_file/handheld_text.h"
#include "platform/handheld_charset.h"
#include "platform/message_presenter.h"
#include "platform/scoped_win.h"
#include "ui/dialog.h"
#include "ui/dpi_layout.h"
#include "ui/image_page.h"
#include "ui/info_page.h"
#include "ui/note_page.h"

class CMainDialog : public CModalDialog {
  public:
    // commandLine: the text after the program's name in UTF-8, the path to load at start once one pair of quotes
    // around the whole is removed (ProgramArgument).
    explicit CMainDialog(std::string commandLine = {});

    // Loads the JPEG at path into the window: checks the extension, decodes into pictures of the photo's own, and
    // hands them to the Image page. When it cannot, shows one error box and changes nothing: the photo shown
    // before, its path, title, note and pan stay. A photo the JPEG library warned about loads, then one warning
    // box says what the library said.
    void LoadPicture(const std::string& path);
    // Writes the picture into the temporary folder and queues it for the desktop user at index; shows the
    // confirmation, when ticked, only when the file was queued, and an error box naming the cause otherwise.
    void SendToUser(int index);
    // Moves page 10 pixels right of and 30 below the tab control's top-left corner and shows it.
    void PlacePage(const CDialog& page);
    // A message box with string text and string caption, an OK button and the error icon, owned by owner.
    void ShowError(unsigned text, unsigned caption, HWND owner);

    CImagePage& GetImagePage() { return imagePage_; }
    CNotePage& GetNotePage() { return notePage_; }
    CInfoPage& GetInfoPage() { return infoPage_; }
    // The loaded photo's size, upright; 0 x 0 before the first photo loads.
    std::int32_t GetPhotoWidth() const { return photoWidth_; }
    std::int32_t GetPhotoHeight() const { return photoHeight_; }

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    // Enter where no button takes it does nothing: only Esc and the close box end the program.
    void OnOK() override {}
    // Esc and the close box: the window stops taking hand-overs, then ends.
    void OnCancel() override;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    bool OnDropFiles(HDROP drop) override;
    bool OnPaint() override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    // How the window asks for file names; tests replace them. Its messages go through platform::ShowMessage.
    // folder: where the dialog starts (OpenStartFolder, or the photo's own folder for Save).
    virtual bool AskOpenPath(const std::string& folder, std::string& path);
    virtual bool AskSavePath(const std::string& folder, const std::string& proposed, std::string& path);
    // The last photo's folder, kept in the settings, while it exists; else the person's Pictures folder.
    std::string OpenStartFolder() const;

  private:
    // The title and the note in the handheld's character set.
    struct HandheldTexts {
        std::string title;
        std::string note;
    };
    CharacterEncoder Encoder() const;
    // Converts title and the Note page's note; false, after a message naming the character and saying what was
    // left undone (undone, e.g. kNothingSaved), when one holds a character the handheld's set cannot hold.
    static constexpr const char* kNothingSaved = "nothing was saved";
    static constexpr const char* kNothingQueued = "nothing was queued for HotSync";
    bool ConvertTexts(const std::string& title, HandheldTexts& texts, const char* undone);
    void OnTabChanged();
    // A photo another copy handed over (WM_COPYDATA): queued to load as a drop once the call has returned, and the
    // window comes to the front. False while the window closes, or for data that is not a hand-over.
    bool TakeHandOver(const COPYDATASTRUCT& data);
    void OnOpen();
    void OnSave();
    void OnSendToHotSync();
    // True when a photo is loaded; otherwise says so in a box.
    bool ShowWhetherLoaded();
    void ShowNotQueued(const std::string& reason);
    // A box owned by the window, with an OK button.
    void ShowBox(const std::string& text, const std::string& caption, platform::MessageIcon icon) const;
    void SetTopmost(bool topmost);
    // WriteImageFile with the converted texts and the Image page's picture, window and depth.
    bool WriteImage(const char* path, const HandheldTexts& texts, std::string& error);

    // Lays the window out again for dpi (WM_DPICHANGED): controls and pages scaled from the template's places, the
    // font, icons and banner for dpi, the preview's growth at this scale, the window placed at suggested.
    void OnDpiChanged(UINT dpi, const RECT* suggested);
    // How much the tab control grows around its page: the Image page's growth, and the growth of the page's
    // offsets at this DPI.
    SIZE TabGrowth() const;
    // The icons and the banner for the window's DPI.
    void ShowForDpi();

    std::string commandLine_;
    UINT dpi_ = 96;
    CDpiLayout layout_;
    CDpiLayout noteLayout_;
    CDpiLayout infoLayout_;
    HFONT templateFont_ = nullptr;        // the dialog manager's, freed with the window
    platform::ScopedFont font_;           // the template's font at another DPI, once the window moved there
    platform::ScopedBitmap banner_;       // the banner drawn for a DPI other than 96
    platform::ScopedBitmap infoPicture_;  // the Information page's picture likewise
    HICON icon_ = nullptr;                // shared resource icons: the system frees them
    HICON smallIcon_ = nullptr;
    std::uint32_t confirmation_ = 1;
    std::uint32_t topmost_ = 1;
    CImagePage imagePage_;
    CNotePage notePage_;
    CInfoPage infoPage_;
    std::int32_t photoWidth_ = 0;
    std::int32_t photoHeight_ = 0;
    std::string photoPath_;               // the loaded photo, UTF-8
    std::deque<std::string> handedOver_;  // photos other copies handed over, to load in turn
    bool closing_ = false;
    platform::HandheldCharset charset_;
};

// The picture named by a command line's text after the program's name: one pair of quotes around the whole text,
// as Explorer and "Open with" give a file, is removed; the text is otherwise taken as it is.
std::string ProgramArgument(const std::string& commandLine);
