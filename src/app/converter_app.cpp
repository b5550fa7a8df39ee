// Start-up: the guard, the common controls, then the main window's modal loop as the program's only loop.
#include "app/converter_app.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/scoped_win.h"
#include "ui/main_dialog.h"

int CConverterApp::InitInstance(const char* commandLine) {
    const platform::InstanceMutex guard(kInstanceMutexName);
    if (guard.IsOnlyInstance()) {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES;
        InitCommonControlsEx(&controls);
        CMainDialog window(commandLine ? commandLine : "");
        window.DoModal(nullptr);
    }
    return 0;
}
