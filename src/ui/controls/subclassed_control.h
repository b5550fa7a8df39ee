// CSubclassedControl: a control of a dialog whose window procedure is ours, so that it can handle its own
// messages and answer the colour request its dialog reflects to it.
#pragma once

#include <windows.h>

class CSubclassedControl {
  public:
    CSubclassedControl() = default;
    CSubclassedControl(const CSubclassedControl&) = delete;
    CSubclassedControl& operator=(const CSubclassedControl&) = delete;
    // Gives the window its own procedure back when it still exists.
    virtual ~CSubclassedControl();

    // Takes over the control's window procedure; false when control is null or already taken.
    bool Attach(HWND control);
    void Detach();
    HWND GetHwnd() const { return hwnd_; }

    // The object attached to control, or null.
    static CSubclassedControl* FromHandle(HWND control);

    // WM_CTLCOLORSTATIC (and the other colour requests) reflected by the dialog: the brush to paint with, after
    // setting up dc, or null to leave the request to the dialog.
    virtual HBRUSH OnReflectedColor(HDC dc) {
        (void)dc;
        return nullptr;
    }

  protected:
    // Messages of the control; the default is the control's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    WNDPROC original_ = nullptr;
};
