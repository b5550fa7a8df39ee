// The layout at another DPI: every place scaled from the one the dialog manager made, never from an earlier
// scaled one, so moving between monitors back and forth adds no rounding.
#include "ui/dpi_layout.h"

#include <algorithm>
#include <vector>

namespace {

LONG Scale(LONG value, UINT from, UINT to) {
    return static_cast<LONG>(MulDiv(value, static_cast<int>(to), static_cast<int>(from)));
}

}  // namespace

void CDpiLayout::Record(HWND dialog, UINT dpi) {
    dialog_ = dialog;
    dpi_ = dpi;
    places_.clear();
    RECT client{};
    GetClientRect(dialog, &client);
    client_ = SIZE{client.right - client.left, client.bottom - client.top};
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        places_.push_back({child, rect});
    }
}

SIZE CDpiLayout::Apply(UINT dpi, HFONT font) const {
    for (const Place& place : places_) {
        const LONG left = Scale(place.rect.left, dpi_, dpi);
        const LONG top = Scale(place.rect.top, dpi_, dpi);
        const LONG right = Scale(place.rect.right, dpi_, dpi);
        const LONG bottom = Scale(place.rect.bottom, dpi_, dpi);
        if (font)
            SendMessageW(place.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetWindowPos(place.window, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (dialog_)
        InvalidateRect(dialog_, nullptr, TRUE);
    return SIZE{Scale(client_.cx, dpi_, dpi), Scale(client_.cy, dpi_, dpi)};
}

HFONT ScaledFont(HFONT font, UINT from, UINT to) {
    LOGFONTW description{};
    if (!font || GetObjectW(font, sizeof description, &description) != sizeof description)
        return nullptr;
    description.lfHeight = Scale(description.lfHeight, from, to);
    description.lfWidth = Scale(description.lfWidth, from, to);
    return CreateFontIndirectW(&description);
}

HBITMAP ScaledBitmap(HINSTANCE module, int id, UINT dpi) {
    HBITMAP original = static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTCOLOR));
    if (!original)
        return nullptr;
    BITMAP size{};
    GetObjectW(original, sizeof size, &size);
    const int width = MulDiv(size.bmWidth, static_cast<int>(dpi), 96);
    const int height = MulDiv(size.bmHeight, static_cast<int>(dpi), 96);
    HBITMAP scaled = nullptr;
    if (HDC screen = GetDC(nullptr)) {
        scaled = CreateCompatibleBitmap(screen, width, height);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        if (scaled && from && to) {
            HGDIOBJ oldFrom = SelectObject(from, original);
            HGDIOBJ oldTo = SelectObject(to, scaled);
            SetStretchBltMode(to, HALFTONE);
            SetBrushOrgEx(to, 0, 0, nullptr);
            StretchBlt(to, 0, 0, width, height, from, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
        }
        if (from)
            DeleteDC(from);
        if (to)
            DeleteDC(to);
        ReleaseDC(nullptr, screen);
    }
    DeleteObject(original);
    return scaled;
}

namespace {

RECT RectIn(HWND parent, HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Shown by its own style: while the dialog is being made, it is not visible yet and neither are its children.
bool HasVisibleStyle(HWND window) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool IsPlainLabel(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    return lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT && GetWindowTextLengthW(window) > 0;
}

}  // namespace

void WidenCutLabels(HWND dialog) {
    constexpr LONG kGap = 2;
    for (HWND label = GetWindow(dialog, GW_CHILD); label; label = GetWindow(label, GW_HWNDNEXT)) {
        if (!IsPlainLabel(label) || !HasVisibleStyle(label))
            continue;
        std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1);
        GetWindowTextW(label, text.data(), static_cast<int>(text.size()));
        HDC dc = GetDC(label);
        if (!dc)
            continue;
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        RECT extent{0, 0, 0, 0};
        DrawTextW(dc, text.data(), -1, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        RECT rect = RectIn(dialog, label);
        const LONG needed = extent.right - (rect.right - rect.left);
        if (needed <= 0)
            continue;
        // The room beside the label: up to the nearest window on its line, on each side.
        RECT client{};
        GetClientRect(dialog, &client);
        LONG rightLimit = client.right;
        LONG leftLimit = 0;
        for (HWND other = GetWindow(dialog, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
            if (other == label || !HasVisibleStyle(other))
                continue;
            const RECT o = RectIn(dialog, other);
            if (o.bottom <= rect.top || o.top >= rect.bottom)
                continue;
            if (o.left >= rect.right)
                rightLimit = std::min(rightLimit, o.left - kGap);
            else if (o.right <= rect.left)
                leftLimit = std::max(leftLimit, o.right + kGap);
        }
        const LONG toRight = std::min(needed, std::max<LONG>(0, rightLimit - rect.right));
        const LONG toLeft = std::min(needed - toRight, std::max<LONG>(0, rect.left - leftLimit));
        rect.right += toRight;
        rect.left -= toLeft;
        SetWindowPos(label, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
