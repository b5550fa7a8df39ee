// Subclassing: the control's own procedure kept, ours put in front of it, the object found by a window property.
#include "ui/controls/subclassed_control.h"

namespace {

// Puts an object's virtual WindowProc in front of a control's own procedure. Attach ties object
// and window together through a window property, ControlProc looks the object up by it for each
// message, and CallOriginal passes on what the object does not handle. The tie ends in Detach or
// at WM_NCDESTROY, whichever comes first, and both clear the stored handle and procedure.
constexpr char kObjectProperty[] = "TavirelSubclassedControl";

}  // namespace

CSubclassedControl::~CSubclassedControl() {
    Detach();
}

bool CSubclassedControl::Attach(HWND control) {
    if (!control || hwnd_ || FromHandle(control))
        return false;
    // The property goes on before the procedure is swapped: a message that reached ControlProc
    // without it would get DefWindowProcA instead of the control's own handling.
    if (!SetPropA(control, kObjectProperty, this))
        return false;
    hwnd_ = control;
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassedControl::ControlProc)));
    return true;
}

void CSubclassedControl::Detach() {
    if (!hwnd_)
        return;
    if (IsWindow(hwnd_)) {
        // The reverse order of Attach: ControlProc is out of the way before the property it
        // depends on goes.
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        RemovePropA(hwnd_, kObjectProperty);
    }
    hwnd_ = nullptr;
    original_ = nullptr;
}

CSubclassedControl* CSubclassedControl::FromHandle(HWND control) {
    return control ? static_cast<CSubclassedControl*>(GetPropA(control, kObjectProperty)) : nullptr;
}

LRESULT CSubclassedControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallOriginal(message, wParam, lParam);
}

LRESULT CSubclassedControl::CallOriginal(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(original_, hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedControl::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CSubclassedControl* control = FromHandle(hwnd);
    if (!control)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    try {
        if (message == WM_NCDESTROY) {
            // The last message a window gets. The original procedure must see it while original_
            // is still set; with hwnd_ null afterwards, the destructor's Detach has nothing to do.
            const LRESULT result = control->CallOriginal(message, wParam, lParam);
            RemovePropA(hwnd, kObjectProperty);
            control->hwnd_ = nullptr;
            control->original_ = nullptr;
            return result;
        }
        return control->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into Windows; the control goes on with its own handling.
        return control->CallOriginal(message, wParam, lParam);
    }
}
