// A plain Win32 dialog: the desktop common-dialog library that offers this dialog is not ours to link.
#include "conduit/conduit_action_dialog.h"

#include <vector>

#include "conduit/photo_source.h"

namespace conduit {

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
    for (int i = 0; i < kChoiceCount; ++i) {
        if (IsDlgButtonChecked(window, kFirstChoiceControl + i) == BST_CHECKED)
            choice_ = i;
    }
    set_as_default_ = IsDlgButtonChecked(window, kSetAsDefaultBox) == BST_CHECKED;
    std::vector<char> text(kLongestPhotoSource + 1);
    const UINT length = GetDlgItemTextA(window, kPhotosFromBox, text.data(), static_cast<int>(text.size()));
    photo_source_.assign(text.data(), length < text.size() ? length : 0);
    const std::size_t first = photo_source_.find_first_not_of(" \t");
    photo_source_ = first == std::string::npos
                        ? std::string()
                        : photo_source_.substr(first, photo_source_.find_last_not_of(" \t") - first + 1);
    EndDialog(window, IDOK);
}

}  // namespace conduit
