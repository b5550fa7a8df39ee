// The dialog layers: CDialog, a dialog made from a template, owning its window, with the messages the dialogs use
// dispatched to virtual handlers; CModalDialog, a window of its own that runs modally and ends with a result; and
// CChildPage, a page inside another dialog that can never end itself. One dialog procedure serves every dialog and
// catches every exception, so none crosses into Windows.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

class CDialog {
  public:
    explicit CDialog(int templateId) : templateId_(templateId) {}
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    // Destroys the window if it still exists.
    virtual ~CDialog();

    HWND GetHwnd() const { return hwnd_; }
    // The control with that id, or null. Each is looked up once and kept: GetDlgItem walks the dialog's children,
    // a round trip to the window manager under Wine, and an open alone asks for some twenty controls.
    HWND GetItem(int id) const;
    // The control's text in UTF-8, whatever its length.
    std::string GetItemText(int id) const;
    void SetItemText(int id, const std::string& text) const;
    void EnableItem(int id, bool enable) const;

  protected:
    // Makes the dialog as a modeless window of parent; false when it could not be made.
    bool Create(HWND parent);
    // Runs the dialog modally with parent as owner; the value given to ::EndDialog, or -1 when it was not made.
    INT_PTR RunModal(HWND parent);

    // WM_INITDIALOG: true to let the dialog manager put the focus on the first control.
    virtual bool OnInitDialog() { return true; }
    // WM_COMMAND: true when handled. IDOK (Enter outside a control that takes it) and IDCANCEL (Esc) are left to
    // the layers below.
    virtual bool OnCommand(int id, int code, HWND control);
    // WM_NOTIFY: true when handled, with result as the message's answer.
    virtual bool OnNotify(const NMHDR& header, LRESULT& result);
    // WM_HSCROLL and WM_VSCROLL from a trackbar or scroll bar control (control is null for the window's own bars).
    virtual bool OnHScroll(int code, int position, HWND control);
    virtual bool OnVScroll(int code, int position, HWND control);
    // WM_PAINT: true when handled (the handler then validates the window itself).
    virtual bool OnPaint() { return false; }
    virtual void OnDestroy() {}
    // WM_DROPFILES: the handler reads the names; the dialog gives the handle back afterwards.
    virtual bool OnDropFiles(HDROP drop);
    // Every other message: true when handled, with result as the dialog procedure's answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    int templateId_;
    // The controls GetItem found, each still checked to be that child of this window before it is given out.
    mutable std::vector<std::pair<int, HWND>> items_;
};

// A dialog that is a window of its own: run modally, it ends with a result on OK, Cancel or End.
class CModalDialog : public CDialog {
  public:
    using CDialog::CDialog;

    // Runs the dialog modally with parent as owner (none for a top-level window); returns the value given to End,
    // or -1 when the dialog could not be made.
    INT_PTR DoModal(HWND parent);
    // Makes the dialog without its modal loop, for in-process tests and benchmarks that send it messages
    // themselves; End then destroys it.
    bool CreateModeless(HWND parent);
    // Ends the modal loop with result; destroys a dialog made with CreateModeless.
    void End(INT_PTR result);

  protected:
    // Sends IDOK and IDCANCEL to OnOK and OnCancel.
    bool OnCommand(int id, int code, HWND control) override;
    // Enter outside a control that takes it, and Esc: by default the dialog ends with IDOK or IDCANCEL.
    virtual void OnOK() { End(IDOK); }
    virtual void OnCancel() { End(IDCANCEL); }

  private:
    bool modal_ = false;
};

// A page of another dialog (its template says WS_CHILD and DS_CONTROL): made inside its parent and destroyed with
// it. Enter and Esc in a page do nothing, so a page never closes itself.
class CChildPage : public CDialog {
  public:
    using CDialog::CDialog;
    using CDialog::Create;

  protected:
    bool OnCommand(int id, int code, HWND control) override;
};

// The module that holds the program's dialogs, strings, icon and bitmaps.
HINSTANCE ResourceModule();

// String id from the program's string table, in UTF-8; empty when there is none.
std::string LoadResourceString(UINT id);
