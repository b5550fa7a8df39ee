// The dialog layers: one procedure for every dialog, dispatching to the object stored at WM_INITDIALOG.
#include "ui/dialog.h"

#include <exception>
#include <vector>

#include "platform/message_presenter.h"
#include "platform/scoped_win.h"
#include "platform/system_text.h"
#include "ui/controls/subclassed_control.h"
#include "ui/resource_ids.h"

namespace {

// An exception must not unwind through the dialog manager's frames; the person hears of it instead.
void ReportException(HWND owner, const char* what) {
    platform::Message message;
    message.owner = owner;
    message.text = std::string("The command could not be completed: ") + what;
    message.caption = LoadResourceString(ids::kErrorCaption);
    message.icon = platform::MessageIcon::Error;
    platform::ShowMessage(message);
}

}  // namespace

HINSTANCE ResourceModule() {
    // Null names the running executable's module, so templates and strings are looked up there.
    return GetModuleHandleA(nullptr);
}

std::string LoadResourceString(UINT id) {
    wchar_t text[1024] = {};
    // The size counts the terminating null, so a string longer than 1023 UTF-16 units is cut. A
    // missing id gives length 0 and thus an empty result.
    const int length = LoadStringW(ResourceModule(), id, text, 1024);
    return platform::WideToUtf8(std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0));
}

CDialog::~CDialog() {
    if (hwnd_) {
        // The derived part is gone already: the window must not reach its handlers any more.
        SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
        // With the pointer cleared, DialogProc answers FALSE to the WM_DESTROY and WM_NCDESTROY
        // sent from here, so OnDestroy does not run on this path. A class that saves its state in
        // OnDestroy, as CImagePage does, needs its window destroyed before the object.
        DestroyWindow(hwnd_);
    }
}

// The object travels as the init parameter and comes back as WM_INITDIALOG's lParam, where
// DialogProc stores it; Create works the same way.
INT_PTR CDialog::RunModal(HWND parent) {
    // Wide windows, so that their boxes hold text in any script.
    return DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

bool CDialog::Create(HWND parent) {
    return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

HWND CDialog::GetItem(int id) const {
    for (auto known = items_.begin(); known != items_.end(); ++known) {
        if (known->first != id)
            continue;
        // Both are read from the window itself, without a trip to the window manager.
        if (GetDlgCtrlID(known->second) == id && GetParent(known->second) == hwnd_)
            return known->second;
        items_.erase(known);
        break;
    }
    HWND item = GetDlgItem(hwnd_, id);
    if (item)
        items_.emplace_back(id, item);
    return item;
}

std::string CDialog::GetItemText(int id) const {
    HWND item = GetItem(id);
    const int length = item ? GetWindowTextLengthW(item) : 0;
    if (length <= 0)
        return {};
    // One unit more for the terminating null: a length of 5 needs 6. Windows may report more than
    // the real length, so the string is built from the count GetWindowTextW copied.
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    const int got = GetWindowTextW(item, text.data(), length + 1);
    return platform::WideToUtf8(std::wstring(text.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
}

void CDialog::SetItemText(int id, const std::string& text) const {
    if (HWND item = GetItem(id))
        SetWindowTextW(item, platform::Utf8ToWide(text).c_str());
}

void CDialog::EnableItem(int id, bool enable) const {
    EnableWindow(GetItem(id), enable ? TRUE : FALSE);
}

bool CDialog::OnCommand(int id, int code, HWND control) {
    (void)id;
    (void)code;
    (void)control;
    return false;
}

bool CDialog::OnNotify(const NMHDR& header, LRESULT& result) {
    (void)header;
    (void)result;
    return false;
}

bool CDialog::OnHScroll(int code, int position, HWND control) {
    (void)code;
    (void)position;
    (void)control;
    return false;
}

bool CDialog::OnVScroll(int code, int position, HWND control) {
    (void)code;
    (void)position;
    (void)control;
    return false;
}

bool CDialog::OnDropFiles(HDROP drop) {
    (void)drop;
    return false;
}

bool CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    (void)message;
    (void)wParam;
    (void)lParam;
    (void)result;
    return false;
}

// Turns a message into a call of its handler and the handler's bool into the dialog procedure's
// answer, where FALSE leaves the message to the dialog manager. Messages without a case of their
// own, and colour requests no control answered, end up in OnMessage.
INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog() ? TRUE : FALSE;
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (!OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result))
                return FALSE;
            // TRUE only tells the dialog manager that the message was handled; the sender's answer
            // is read from DWLP_MSGRESULT. It is set last, since messages handled in between could
            // overwrite it.
            SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_HSCROLL:
            // The position is the unsigned upper 16 bits of wParam, so handlers see 0 to 65535,
            // and it means something only for the thumb codes.
            return OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
        case WM_VSCROLL:
            return OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
        case WM_PAINT:
            return OnPaint() ? TRUE : FALSE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        case WM_DROPFILES: {
            // The handler reads the names; the handle goes back to the shell here, whatever the handler does.
            const platform::ScopedDrop drop(reinterpret_cast<HDROP>(wParam));
            return OnDropFiles(drop.Get()) ? TRUE : FALSE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            // A control of ours paints itself: the dialog hands it the request (the dialog manager takes a
            // brush returned here as the answer).
            if (CSubclassedControl* control = CSubclassedControl::FromHandle(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = control->OnReflectedColor(reinterpret_cast<HDC>(wParam)))
                    return reinterpret_cast<INT_PTR>(brush);
            }
            // No brush came back, so the dialog itself can still answer the request in OnMessage
            // below.
            break;
        default:
            break;
    }
    INT_PTR result = FALSE;
    return OnMessage(message, wParam, lParam, result) ? result : FALSE;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        CDialog* dialog = nullptr;
        if (message == WM_INITDIALOG) {
            dialog = reinterpret_cast<CDialog*>(lParam);
            dialog->hwnd_ = hwnd;
            dialog->items_.clear();
            SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        } else {
            dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        }
        if (!dialog)
            return FALSE;
        const INT_PTR result = dialog->Dispatch(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrA(hwnd, DWLP_USER, 0);
            dialog->hwnd_ = nullptr;
            dialog->items_.clear();
        }
        return result;
    } catch (const std::exception& failure) {
        ReportException(hwnd, failure.what());
    } catch (...) {
        ReportException(hwnd, "an unexpected error");
    }
    return FALSE;
}

INT_PTR CModalDialog::DoModal(HWND parent) {
    // Set before the dialog is made, because OnInitDialog may already call End, which chooses by
    // this flag.
    modal_ = true;
    return RunModal(parent);
}

bool CModalDialog::CreateModeless(HWND parent) {
    modal_ = false;
    return Create(parent);
}

void CModalDialog::End(INT_PTR result) {
    // EndDialog only marks the modal loop to finish once the current handler returns. On a
    // modeless dialog it would merely hide the window, so that one is destroyed at once, and
    // GetHwnd is null when End returns.
    if (modal_)
        ::EndDialog(GetHwnd(), result);
    else
        DestroyWindow(GetHwnd());
}

// An override that handles ids of its own must pass the others on to this one, or Enter and Esc
// stop working.
bool CModalDialog::OnCommand(int id, int code, HWND control) {
    (void)code;
    (void)control;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CChildPage::OnCommand(int id, int code, HWND control) {
    (void)code;
    (void)control;
    // Claims both ids without acting on them; overrides such as CImagePage's hand on what they do
    // not use.
    return id == IDOK || id == IDCANCEL;
}
