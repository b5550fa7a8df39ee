// The layout at another DPI: every place scaled from the one the dialog manager made, never from an earlier
// scaled one, so moving between monitors back and forth adds no rounding.
#include "ui/dpi_layout.h"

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
