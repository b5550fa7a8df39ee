// Start-up: the guard, the common controls, then the main window's modal loop as the program's only loop.
#include "app/converter_app.h"

#include <windows.h>

#include <commctrl.h>

#include "ui/main_dialog.h"

int CConverterApp::InitInstance(const char* commandLine) {
    SetLastError(0);
    HANDLE guard = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    // ERROR_ALREADY_EXISTS, or no handle at all (the name is held by a copy we may not open): another copy runs.
    const bool alone = GetLastError() == 0 && guard != nullptr;
    if (alone) {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES;
        InitCommonControlsEx(&controls);
        CMainDialog window(commandLine ? commandLine : "");
        window.DoModal(nullptr);
    }
    if (guard)
        CloseHandle(guard);
    return 0;
}
