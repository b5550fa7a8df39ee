// The display scale: the per-monitor calls of Windows 10 found at run time, so the program still starts on the
// Windows versions before them.
#include "ui/display_scale.h"

#include <cstddef>

namespace {

template <typename Function>
Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kStandardDpi;
}

int PreviewScale(UINT dpi) {
    const int scale = static_cast<int>(dpi / kStandardDpi);
    return scale < 1 ? 1 : scale;
}

int SystemMetricAt(int index, UINT dpi) {
    using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
    static const auto getSystemMetricsForDpi = User32Function<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi)
        return getSystemMetricsForDpi(index, dpi);
    return GetSystemMetrics(index);
}

HFONT StatusFontAt(UINT dpi) {
    // The structure as the headers of an XP build declare it may lack the last member, iPaddedBorderWidth, which
    // the per-DPI call wants (it takes only the size of Vista's); the room for it follows. SystemParametersInfoW is
    // given XP's size, which every version takes.
    struct Metrics {
        NONCLIENTMETRICSW metrics;
        int paddedBorderRoom;
    } metrics{};
    constexpr UINT kXpSize = offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW);
    constexpr UINT kVistaSize = kXpSize + sizeof(int);
    static_assert(sizeof(Metrics) >= kVistaSize);
    LOGFONTW& status = metrics.metrics.lfStatusFont;

    using ForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto forDpi = User32Function<ForDpiFunction>("SystemParametersInfoForDpi");
    metrics.metrics.cbSize = kVistaSize;
    bool known = forDpi && forDpi(SPI_GETNONCLIENTMETRICS, kVistaSize, &metrics, 0, dpi);
    if (!known) {
        // The system DPI's, scaled to the window's.
        metrics = Metrics{};
        metrics.metrics.cbSize = kXpSize;
        known = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kXpSize, &metrics, 0) != FALSE;
        const UINT systemDpi = WindowDpi(nullptr);
        if (known && systemDpi != dpi) {
            status.lfHeight = MulDiv(status.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi));
            status.lfWidth = MulDiv(status.lfWidth, static_cast<int>(dpi), static_cast<int>(systemDpi));
        }
    }
    return known ? CreateFontIndirectW(&status) : nullptr;
}

SIZE WindowSizeForClient(HWND window, int width, int height, UINT dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    RECT rect{0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void KeepDialogLayoutOnDpiChange(HWND dialog) {
    using SetDialogBehaviourFunction = BOOL(WINAPI*)(HWND, int, int);
    static const auto setDialogBehaviour = User32Function<SetDialogBehaviourFunction>("SetDialogDpiChangeBehavior");
    using SetControlBehaviourFunction = BOOL(WINAPI*)(HWND, int, int);
    static const auto setControlBehaviour =
        User32Function<SetControlBehaviourFunction>("SetDialogControlDpiChangeBehavior");
    constexpr int kDisableAll = 1;            // DDC_DISABLE_ALL
    constexpr int kDisableFontAndLayout = 3;  // DCDC_DISABLE_FONT_UPDATE | DCDC_DISABLE_RELAYOUT
    if (setDialogBehaviour)
        setDialogBehaviour(dialog, kDisableAll, kDisableAll);
    if (setControlBehaviour) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            setControlBehaviour(child, kDisableFontAndLayout, kDisableFontAndLayout);
    }
}
