// CDialog: a dialog made from a template, owning its window, with the messages the pages use dispatched to
// virtual handlers. One dialog procedure serves every dialog and catches every exception, so none crosses into
// Windows.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

class CDialog {
  public:
    explicit CDialog(int templateId) : templateId_(templateId) {}
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    // Destroys the window if it still exists.
    virtual ~CDialog();

    // Runs the dialog modally with parent as owner (none for a top-level window); returns the value given to
    // EndDialog, or -1 when the dialog could not be made.
    INT_PTR DoModal(HWND parent);
    // Makes the dialog as a modeless window of parent (a child page when its template says WS_CHILD); false
    // when it could not be made.
    bool Create(HWND parent);
    // Ends a modal dialog with result; destroys a modeless one.
    void EndDialog(INT_PTR result);

    HWND GetHwnd() const { return hwnd_; }
    HWND GetItem(int id) const { return GetDlgItem(hwnd_, id); }
    // The control's text in UTF-8, whatever its length.
    std::string GetItemText(int id) const;
    void SetItemText(int id, const std::string& text) const;
    void EnableItem(int id, bool enable) const;

  protected:
    // WM_INITDIALOG: true to let the dialog manager put the focus on the first control.
    virtual bool OnInitDialog() { return true; }
    // WM_COMMAND: true when handled. The default sends IDOK and IDCANCEL to OnOK and OnCancel.
    virtual bool OnCommand(int id, int code, HWND control);
    // Enter outside a control that takes it, and Esc: a modal dialog ends with IDOK or IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();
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
    bool modal_ = false;
};

// The module that holds the program's dialogs, strings, icon and bitmaps.
HINSTANCE ResourceModule();

// String id from the program's string table, in UTF-8; empty when there is none.
std::string LoadResourceString(UINT id);
