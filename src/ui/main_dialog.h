// CMainDialog: the program's one window. It loads a JPEG (Open, a dropped file or the command line), hands it to
// the Image page, and writes the handheld image file for Save and for Send To HotSync.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/raster_image.h"
#include "ui/dialog.h"
#include "ui/image_page.h"
#include "ui/info_page.h"
#include "ui/note_page.h"

class CMainDialog : public CDialog {
  public:
    // commandLine: the text after the program's name, taken as it is (quotes kept) as a path to load at start.
    explicit CMainDialog(std::string commandLine = {});

    // Loads the JPEG at path into the window: checks the extension, decodes, and hands the picture to the
    // Image page. Shows an error box (and changes nothing but, on a failed decode, the picture) when it cannot.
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
    const CRasterImage& GetLoadedPicture() const { return picture_; }

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    // Enter where no button takes it does nothing: only Esc and the close box end the program.
    void OnOK() override {}
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    bool OnDropFiles(HDROP drop) override;
    bool OnPaint() override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    // How the window speaks to the person and asks for file names; tests replace them.
    virtual int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT style);
    virtual bool AskOpenPath(std::string& path);
    virtual bool AskSavePath(const std::string& proposed, std::string& path);

  private:
    void OnTabChanged();
    void OnOpen();
    void OnSave();
    void OnSendToHotSync();
    void ShowNotQueued(const std::string& reason);
    void SetTopmost(bool topmost);
    // WriteImageFile with the Note page's note and the Image page's picture, window and depth.
    bool WriteImage(const char* path, const std::string& title, std::string& error);

    std::string commandLine_;
    HICON icon_ = nullptr;  // shared resource icons: the system frees them
    HICON smallIcon_ = nullptr;
    std::uint32_t confirmation_ = 1;
    std::uint32_t topmost_ = 1;
    CImagePage imagePage_;
    CNotePage notePage_;
    CInfoPage infoPage_;
    CRasterImage picture_;
};
