// TavirelDesktop.exe: JPEG photos into handheld pictures, in one window.
#include <windows.h>

#include "app/converter_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)show;
    CConverterApp app;
    return app.InitInstance(commandLine);
}
