// font_probe.dll: loaded into TavirelDesktop.exe by the DPI test, it reads fonts there. A font handle means nothing
// in another process, and Wine sends no WM_GETFONT between processes; a thread of the test's starts each entry
// point with a window of the program's and gets the answer back as the thread's exit code (font_probe.h).
#include "font_probe.h"

#include <commctrl.h>

#include "ui/controls/hyperlink.h"

namespace {

DWORD Describe(HFONT font) {
    LOGFONTW logFont{};
    if (!font || GetObjectW(font, sizeof logFont, &logFont) <= 0)
        return 0;
    return font_probe::Pack(static_cast<int>(logFont.lfHeight), logFont.lfUnderline != 0);
}

HFONT FontOf(HWND window) {
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

struct TooltipSearch {
    HWND link;
    HWND tooltip;
};

// A top-level window of this process that is a tooltip holding the link's one tool.
BOOL CALLBACK FindTooltip(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TooltipSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process != GetCurrentProcessId() || lstrcmpiW(name, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = search->link;
    tool.uId = CHyperLink::kToolId;
    if (!SendMessageW(window, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
        return TRUE;
    search->tooltip = window;
    return FALSE;
}

}  // namespace

extern "C" DWORD WINAPI ProbeWindowFont(void* window) {
    return Describe(FontOf(static_cast<HWND>(window)));
}

extern "C" DWORD WINAPI ProbeTooltipFont(void* link) {
    TooltipSearch search{static_cast<HWND>(link), nullptr};
    EnumWindows(FindTooltip, reinterpret_cast<LPARAM>(&search));
    return search.tooltip ? Describe(FontOf(search.tooltip)) : 0;
}
