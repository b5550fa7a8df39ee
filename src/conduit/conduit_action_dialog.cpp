// A plain Win32 dialog: the desktop common-dialog library that offers this dialog is not ours to link.
#include "conduit/conduit_action_dialog.h"

#include <vector>

#include "conduit/photo_source.h"

namespace conduit {

// Runs the dialog modally and keeps its state in this object rather than in the window. The
// object's address travels as the creation parameter into DialogProc, which stores it with the
// window and so routes later commands back to the same object. Opening copies the fields into the
// controls, and OK copies them back and closes only if the photo source is accepted. A refused OK
// has already overwritten the fields, so callers should read them only after IDOK.
INT_PTR CConduitActionDialog::DoModal() {
    return DialogBoxParamA(module_, MAKEINTRESOURCEA(kActionDialogId), parent_, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CConduitActionDialog::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lparam);
        reinterpret_cast<CConduitActionDialog*>(lparam)->OnInitDialog(window);
        return TRUE;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the slot is still zero, so
    // the null test below leaves them to default handling.
    auto* self = reinterpret_cast<CConduitActionDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (!self || message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wparam)) {
        case IDOK:
            self->OnOk(window);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

void CConduitActionDialog::OnInitDialog(HWND window) {
    SetDlgItemTextA(window, kConduitNameText, conduit_name_.c_str());
    // The radio buttons have consecutive ids, 404 to 407, so choice 3 checks 404 + 3 = 407.
    CheckRadioButton(window, kFirstChoiceControl, kFirstChoiceControl + kChoiceCount - 1,
                     kFirstChoiceControl + choice_);
    CheckDlgButton(window, kSetAsDefaultBox, set_as_default_ ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(window, 405), FALSE);
    EnableWindow(GetDlgItem(window, 406), FALSE);
    // No longer than the conduit reads back.
    SendDlgItemMessageA(window, kPhotosFromBox, EM_LIMITTEXT, kLongestPhotoSource, 0);
    SetDlgItemTextA(window, kPhotosFromBox, photo_source_.c_str());
}

void CConduitActionDialog::OnOk(HWND window) {
    // If no button is checked, choice_ keeps its previous value.
    for (int i = 0; i < kChoiceCount; ++i) {
        if (IsDlgButtonChecked(window, kFirstChoiceControl + i) == BST_CHECKED)
            choice_ = i;
    }
    set_as_default_ = IsDlgButtonChecked(window, kSetAsDefaultBox) == BST_CHECKED;
    std::vector<char> text(kLongestPhotoSource + 1);
    const UINT length = GetDlgItemTextA(window, kPhotosFromBox, text.data(), static_cast<int>(text.size()));
    photo_source_.assign(text.data(), length < text.size() ? length : 0);
    const std::size_t first = photo_source_.find_first_not_of(" \t");
    // Text of blanks alone becomes empty here, since substr would throw if given npos. For two
    // blanks, "C:\pics" and one blank, first is 2 and last is 8, so 8 - 2 + 1 = 7 characters
    // remain.
    photo_source_ = first == std::string::npos
                        ? std::string()
                        : photo_source_.substr(first, photo_source_.find_last_not_of(" \t") - first + 1);
    // Returning without EndDialog keeps the dialog open for another try.
    if (!ConfirmPhotoSource(window))
        return;
    EndDialog(window, IDOK);
}

std::string CConduitActionDialog::LoadText(int id) const {
    std::vector<char> text(512);
    const int length = LoadStringA(module_, static_cast<UINT>(id), text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool CConduitActionDialog::ConfirmPhotoSource(HWND window) const {
    if (photo_source_.empty())
        return true;
    std::vector<char> caption(128);
    GetWindowTextA(window, caption.data(), static_cast<int>(caption.size()));
    const PhotoLocation where = LocatePhoto(photo_source_, false);
    bool keep = true;
    if (where.kind == PhotoSourceKind::Unusable) {
        // Nothing could ever be fetched from it: the person is sent back to the box.
        MessageBoxA(window, LoadText(kUnusableSourceText).c_str(), caption.data(), MB_OK | MB_ICONWARNING);
        keep = false;
    } else if (where.kind == PhotoSourceKind::Folder) {
        // A folder not there now may be a share that is offline or one still to be published into: asked.
        const DWORD attributes = GetFileAttributesA(photo_source_.c_str());
        // The failure value has all its bits set, the directory bit included, so it needs its own
        // test. A path naming an ordinary file is asked about too.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            std::string question = LoadText(kMissingFolderText);
            const std::size_t at = question.find("%s");
            // The folder is spliced in as plain text, so a percent sign in its name is not taken
            // as a format. Without a placeholder the question appears unchanged.
            if (at != std::string::npos)
                question.replace(at, 2, photo_source_);
            keep = MessageBoxA(window, question.c_str(), caption.data(), MB_YESNO | MB_ICONQUESTION) == IDYES;
        }
    }
    if (!keep) {
        SetFocus(GetDlgItem(window, kPhotosFromBox));
        // Selecting the whole text lets the next keystroke replace it.
        SendDlgItemMessageA(window, kPhotosFromBox, EM_SETSEL, 0, -1);
    }
    return keep;
}

}  // namespace conduit
