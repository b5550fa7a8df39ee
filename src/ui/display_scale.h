// The display scale of a window: its DPI, the preview's whole-number block size, and the system sizes and fonts
// at that DPI. Each call asks the running Windows for what it knows and falls back to the system DPI of older
// versions (and of Wine).
#pragma once

#include <windows.h>

// Windows' own 100 %.
inline constexpr UINT kStandardDpi = 96;

// The DPI the window is shown at: the monitor's on a per-monitor aware Windows, else the system's.
UINT WindowDpi(HWND window);

// How many screen pixels a handheld pixel takes at dpi: the largest whole number not above dpi / 96, at least 1
// (1 at 100 % and 150 %, 2 at 200 % and 250 %, 3 at 300 %).
int PreviewScale(UINT dpi);

// GetSystemMetrics at dpi (SM_CXICON and the like).
int SystemMetricAt(int index, UINT dpi);

// The system's status bar and tooltip font at dpi (NONCLIENTMETRICS lfStatusFont), as a new font the caller owns
// (DeleteObject); null when the system does not say.
HFONT StatusFontAt(UINT dpi);

// The window rectangle that gives a client area of width x height with the window's own styles at dpi.
SIZE WindowSizeForClient(HWND window, int width, int height, UINT dpi);

// Leaves the re-layout on a DPI change to the program: Windows' own rescaling of a dialog and of its controls'
// fonts (Windows 10 1703 and later) would undo the window's own arrangement around the preview.
void KeepDialogLayoutOnDpiChange(HWND dialog);
