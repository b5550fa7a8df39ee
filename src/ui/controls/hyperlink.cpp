// The hyperlink: attachment, its messages, the fit of the control to its text, and the box when its target could
// not be opened.
#include "ui/controls/hyperlink.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "platform/message_presenter.h"
#include "platform/path_tail.h"
#include "platform/system_text.h"

namespace {

// The help program every Windows has carries the pointing-hand cursor under this number.
constexpr int kHandCursorResource = 106;

// The signed coordinates a mouse message or GetMessagePos packs into one value.
POINT PackedPoint(DWORD packed) {
    // The casts to short keep the sign. With the mouse captured, a pointer 3 pixels left of the
    // control arrives as 0xFFFD and must become -3, not 65533.
    return POINT{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0)
        return {};
    // One more than the length, for the zero that GetWindowTextA writes. The length may be an
    // overestimate, so the result is cut to the count really copied.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    const int got = GetWindowTextA(window, text.data(), length + 1);
    return std::string(text.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
}

}  // namespace

HCURSOR CHyperLink::handCursor_ = nullptr;

CHyperLink::~CHyperLink() {
    // The control may outlive us for a moment (a page's members go before its window): it must not be left
    // drawing with a deleted font.
    // Straight to the control's own procedure: our WM_SETFONT would make a new link font of it.
    HWND hwnd = GetHwnd();
    if (hwnd && linkFont_.IsValid() && reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)) == linkFont_.Get())
        CallOriginal(WM_SETFONT, reinterpret_cast<WPARAM>(originalFont_), FALSE);
    linkFont_.Reset();
    ReleaseHandCursor();
    tooltip_.Reset();
    Detach();
}

bool CHyperLink::Attach(HWND control) {
    if (!CSubclassedControl::Attach(control))
        return false;

    const std::string text = WindowText(control);
    if (target_.empty())
        target_ = text;
    if (text.empty())
        SetWindowTextA(control, target_.c_str());

    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0))) {
        linkFont_.Reset(MakeLinkFont(font));
        if (linkFont_.IsValid()) {
            originalFont_ = font;
            CallOriginal(WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_.Get()), TRUE);
            FitToText();
        }
    } else {
        // Nothing to measure the text with (a picture has no font).
        options_ &= ~kFitToText;
    }

    LoadHandCursor();
    CreateTooltip();
    return true;
}

void CHyperLink::SetTarget(const std::string& target) {
    target_ = target;
    HWND hwnd = GetHwnd();
    // Before Attach the target is only stored; Attach then uses it for the text and the tooltip.
    if (!hwnd)
        return;
    // The style bit is the control's own visibility. IsWindowVisible would also say no when just
    // the parent is hidden, and the control would then stay hidden after this call.
    const bool visible = (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    ShowWindow(hwnd, SW_HIDE);
    FitToText();
    if (tooltip_.IsValid()) {
        TOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        // Window and id must be the pair CreateTooltip registered, or the tooltip does not find
        // the tool.
        tool.hwnd = hwnd;
        tool.uId = kToolId;
        tool.lpszText = const_cast<char*>(target_.c_str());
        SendMessageA(tooltip_.Get(), TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (visible)
        ShowWindow(hwnd, SW_SHOW);
}

void CHyperLink::SetTooltipFont(HFONT font) const {
    if (tooltip_.IsValid())
        SendMessageA(tooltip_.Get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

HBRUSH CHyperLink::OnReflectedColor(HDC dc) {
    // Armed outranks visited: a link that was opened but still has the focus shows kArmedColor,
    // and kVisitedColor appears once the focus leaves.
    SetTextColor(dc, armed_ ? kArmedColor : visited_ ? kVisitedColor : kLinkColor);
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

LRESULT CHyperLink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        RelayToTooltip(message, wParam, lParam);

    HWND hwnd = GetHwnd();
    switch (message) {
        case WM_SETCURSOR:
            if (!handCursor_)
                return FALSE;
            SetCursor(handCursor_);
            return TRUE;
        case WM_MOUSEMOVE:
            if (!hovered_) {
                hovered_ = true;
                Repaint();
                SetCapture(hwnd);
            } else {
                RECT client{};
                GetClientRect(hwnd, &client);
                const POINT point = PackedPoint(static_cast<DWORD>(lParam));
                if (!PtInRect(&client, point)) {
                    hovered_ = false;
                    ReleaseCapture();
                    Repaint();
                }
            }
            break;
        case WM_CAPTURECHANGED:
            // Someone else took the pointer (a menu, a box): we hear of no more moves, so it has left us.
            if (reinterpret_cast<HWND>(lParam) != hwnd)
                hovered_ = false;
            break;
        case WM_LBUTTONDOWN:
            if (options_ & kFocusOnClick)
                SetFocus(hwnd);
            armed_ = true;
            break;
        case WM_LBUTTONUP:
            if (armed_)
                ActivateLink();
            return 0;
        case WM_SETFOCUS:
            armed_ = true;
            Repaint();
            break;
        case WM_KILLFOCUS:
            hovered_ = false;
            armed_ = false;
            Repaint();
            break;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                ActivateLink();
                return 0;
            }
            break;
        case WM_SETFONT:
            return OnSetFont(reinterpret_cast<HFONT>(wParam), lParam);
        case WM_NCHITTEST:
            // A static without SS_NOTIFY would be transparent to the pointer.
            return HTCLIENT;
        case WM_DESTROY:
            tooltip_.Reset();
            break;
        default:
            break;
    }
    return CallOriginal(message, wParam, lParam);
}

HFONT CHyperLink::MakeLinkFont(HFONT font) const {
    LOGFONTW logFont{};
    if (!font || GetObjectW(font, sizeof logFont, &logFont) <= 0)
        return nullptr;
    logFont.lfUnderline = (options_ & kUnderline) ? TRUE : FALSE;
    return CreateFontIndirectW(&logFont);
}

LRESULT CHyperLink::OnSetFont(HFONT font, LPARAM redraw) {
    // The control draws in the link font made from the new one; the link font it had goes once it has the new.
    HFONT made = MakeLinkFont(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    originalFont_ = font;
    const LRESULT result = CallOriginal(WM_SETFONT, reinterpret_cast<WPARAM>(made ? made : font), redraw);
    // Without a link font of the new size the control keeps the font as given, rather than one of the old size.
    linkFont_.Reset(made);
    return result;
}

void CHyperLink::ActivateLink() {
    const int result = OpenLinkTarget(target_, SW_SHOW);
    if (result <= 32) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenError(result);
        return;
    }
    // Set only after a successful opening and not cleared again, so a failed attempt leaves the
    // link in its earlier colour.
    visited_ = true;
    Repaint();
}

int CHyperLink::OpenLinkTarget(const std::string& target, int show) {
    // The link passes itself as the launcher, so the helper calls back into the virtual Shell and,
    // if that gives 32 or less and a web page program is registered, into RunCommand. An override
    // of either therefore takes effect here.
    return link_target::OpenLinkTarget(target, show, *this);
}

int CHyperLink::Shell(const std::string& target, int show) {
    return link_target::SystemLauncher().Shell(target, show);
}

int CHyperLink::RunCommand(const std::string& commandLine, int show) {
    return link_target::SystemLauncher().RunCommand(commandLine, show);
}

void CHyperLink::ShowOpenError(int code) {
    HWND hwnd = GetHwnd();
    platform::Message message;
    // The owner is the control's parent; a link that is not attached shows a box without an owner.
    message.owner = hwnd ? GetParent(hwnd) : nullptr;
    message.text = "Can't open link:\n\n" + link_target::OpenErrorText(code);
    message.caption = caption_.empty() ? hyperlink::ModuleName() : caption_;
    message.icon = platform::MessageIcon::Exclamation;
    platform::ShowMessage(message);
}

void CHyperLink::FitToText() {
    HWND hwnd = GetHwnd();
    if (!hwnd || !(options_ & kFitToText) || !linkFont_.IsValid())
        return;

    RECT window{};
    GetWindowRect(hwnd, &window);
    // GetWindowRect gives screen coordinates, while MoveWindow wants a child's position in its
    // parent's client area. The rectangle is converted as two points.
    MapWindowPoints(nullptr, GetAncestor(hwnd, GA_PARENT), reinterpret_cast<POINT*>(&window), 2);
    RECT client{};
    GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so its right and bottom are its size. A window 104 wide
    // with a client width of 100 has a border of 4.
    const SIZE border{(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};

    const std::string text = WindowText(hwnd);
    SIZE extent{};
    {
        const platform::ScopedGetDc dc(hwnd);
        if (!dc.Get())
            return;
        // A DC from GetDC does not carry the control's font, so the link font is selected for
        // measuring. The block makes sure the old font is back before the DC is released.
        const platform::ScopedSelectObject font(dc.Get(), linkFont_.Get());
        if (!GetTextExtentPoint32A(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent))
            return;
    }

    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const RECT fitted = hyperlink::FitRectangle(window, border, extent, style);
    MoveWindow(hwnd, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, TRUE);
    Repaint();
}

void CHyperLink::Repaint() const {
    // Erasing is needed because the text is drawn transparently and would otherwise land on top of
    // the old one. Drawing itself waits for the next WM_PAINT.
    if (HWND hwnd = GetHwnd())
        InvalidateRect(hwnd, nullptr, TRUE);
}

void CHyperLink::RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (!tooltip_.IsValid())
        return;
    // The tooltip expects a whole MSG, but a window procedure gets only part of one; time and
    // screen position are taken from the message last retrieved.
    MSG relayed{};
    relayed.hwnd = GetHwnd();
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = static_cast<DWORD>(GetMessageTime());
    relayed.pt = PackedPoint(GetMessagePos());
    SendMessageA(tooltip_.Get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CHyperLink::CreateTooltip() {
    HWND hwnd = GetHwnd();
    // Registers the tooltip window class, without which the creation below fails.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // Owned by no window: a topmost tooltip owned by the dialog's top-level window keeps that window from being
    // made topmost under Wine ("Always On Top" would do nothing). The tooltip needs no owner: it is told of the
    // mouse by the link itself and destroyed with it.
    tooltip_.Reset(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr));
    if (!tooltip_.IsValid())
        return;
    TOOLINFOA tool{};
    // The size every comctl32 accepts, with or without a manifest.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // With no flags set, the tool is the rectangle below within this window, and the tooltip does
    // not watch the mouse itself: it depends on RelayToTooltip.
    tool.hwnd = hwnd;
    tool.uId = kToolId;
    GetClientRect(hwnd, &tool.rect);
    tool.lpszText = const_cast<char*>(target_.c_str());
    SendMessageA(tooltip_.Get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void CHyperLink::LoadHandCursor() {
    // One cursor serves all links. If loading fails it stays null, and the next Attach tries
    // again.
    if (handCursor_)
        return;
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer holds
    // no usable path.
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::string path = std::string(folder, length) + "\\winhlp32.exe";
    // Loaded as data, the module only supplies resources and none of its code runs. It is freed
    // when this function returns.
    const platform::ScopedModule module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module.IsLoaded())
        return;
    // The module's cursor goes with the module: the links keep a copy of their own.
    if (HCURSOR cursor = LoadCursorA(module.Get(), MAKEINTRESOURCEA(kHandCursorResource)))
        handCursor_ = CopyIcon(cursor);
}

void CHyperLink::ReleaseHandCursor() {
    if (!handCursor_)
        return;
    // The cursor is our own copy, so it has to be destroyed. The null afterwards makes
    // WM_SETCURSOR stop using it and lets LoadHandCursor load it anew.
    DestroyCursor(handCursor_);
    handCursor_ = nullptr;
}

namespace hyperlink {

RECT FitRectangle(const RECT& window, SIZE border, SIZE text, DWORD style) {
    RECT fitted = window;
    const LONG height = window.bottom - window.top;
    const LONG width = window.right - window.left;
    if (style & SS_CENTERIMAGE) {
        // Half the spare height is taken from each side. Division drops the remainder: height 30
        // and text 13 give 8 per side and a result of 14. Text taller than the window makes shrink
        // negative and the rectangle grows.
        const LONG shrink = (height - text.cy) / 2;
        fitted.top += shrink;
        fitted.bottom -= shrink;
    } else {
        fitted.bottom = fitted.top + text.cy;
    }
    if (style & SS_CENTER) {
        // For example, left 10, right 110 and text 60 wide give a shrink of 20, so 30 to 90; a
        // border of 4 added below moves the right edge to 94.
        const LONG shrink = (width - text.cx) / 2;
        fitted.left += shrink;
        fitted.right -= shrink;
    } else if (style & SS_RIGHT) {
        // Right-aligned text keeps its right edge, apart from the border added below, and the left
        // edge moves.
        fitted.left = fitted.right - text.cx;
    } else {
        fitted.right = fitted.left + text.cx;
    }
    fitted.right += border.cx;
    fitted.bottom += border.cy;
    return fitted;
}

std::string ModuleName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH);
    // A path that fills the buffer was cut off, so it counts as empty instead of giving a wrong
    // name.
    std::string name = platform::FileNameOf(platform::WideToUtf8(std::wstring(path, length < MAX_PATH ? length : 0)));
    // Only the last extension goes: "viewer.old.exe" becomes "viewer.old", and a name without a
    // dot stays whole.
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

}  // namespace hyperlink
