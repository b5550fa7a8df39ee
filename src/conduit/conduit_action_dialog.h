// CConduitActionDialog: the conduit's own HotSync action dialog (four choices, a set-as-default box, and the box
// that names where the photos come from).
#pragma once

#include <windows.h>

#include <string>

namespace conduit {

// Resource ids of the dialog template in hesperin_conduit.rc.
inline constexpr int kActionDialogId = 400;
inline constexpr int kConduitNameText = 402;
// The four choices, index 0 to 3. Choices 1 and 2 (one side overwriting the other) mean nothing to a
// download-only conduit, so controls 405 and 406 are shown disabled.
inline constexpr int kFirstChoiceControl = 404;
inline constexpr int kChoiceCount = 4;
inline constexpr int kSetAsDefaultBox = 408;
// "Photos from": the photo source, a folder or a web address; empty for the built-in address.
inline constexpr int kPhotosFromLabel = 409;
inline constexpr int kPhotosFromBox = 410;
// The string-table texts OK shows for a photo source it cannot take as it is.
inline constexpr int kUnusableSourceText = 9;
inline constexpr int kMissingFolderText = 10;  // "%s" stands for the folder

class CConduitActionDialog {
  public:
    // module holds the dialog template; parent may be null.
    CConduitActionDialog(HINSTANCE module, HWND parent) : module_(module), parent_(parent) {}
    CConduitActionDialog(const CConduitActionDialog&) = delete;
    CConduitActionDialog& operator=(const CConduitActionDialog&) = delete;

    void SetConduitName(std::string name) { conduit_name_ = std::move(name); }
    // The choice checked when the dialog opens (0 to 3); other values keep the first choice.
    void SetChoice(int choice) {
        if (choice >= 0 && choice < kChoiceCount)
            choice_ = choice;
    }
    // The photo source shown when the dialog opens (ANSI code page).
    void SetPhotoSource(std::string source) { photo_source_ = std::move(source); }
    // The choice, flag and photo source (blanks around it dropped) as they stood when the user pressed OK.
    int GetChoice() const { return choice_; }
    bool IsSetAsDefault() const { return set_as_default_; }
    const std::string& GetPhotoSource() const { return photo_source_; }

    // Runs the dialog modally: IDOK, IDCANCEL, or -1 when it could not be created.
    INT_PTR DoModal();

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void OnInitDialog(HWND window);
    void OnOk(HWND window);
    // True when the photo source may be kept: empty, an address, an existing folder, or a folder the person
    // confirms. A source the conduit could never use is refused with a message.
    bool ConfirmPhotoSource(HWND window) const;
    std::string LoadText(int id) const;

    HINSTANCE module_;
    HWND parent_;
    std::string conduit_name_;
    int choice_ = 0;
    bool set_as_default_ = false;
    std::string photo_source_;
};

}  // namespace conduit
