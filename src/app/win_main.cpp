// TavirelDesktop.exe: JPEG photos into handheld pictures, in one window.
#include <windows.h>

#include <string>

#include "app/converter_app.h"
#include "platform/system_text.h"

namespace {

// The wide command line's text after the program's name, as WinMain's own argument would give it, but whole in
// any script: a quoted program name ends at its closing quote, an unquoted one at the first blank.
std::string TextAfterProgramName() {
    const wchar_t* text = GetCommandLineW();
    if (text == nullptr)
        return {};
    if (*text == L'"') {
        ++text;
        while (*text != L'\0' && *text != L'"')
            ++text;
        if (*text == L'"')
            ++text;
    } else {
        while (*text != L'\0' && *text != L' ' && *text != L'\t')
            ++text;
    }
    while (*text == L' ' || *text == L'\t')
        ++text;
    return platform::WideToUtf8(text);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    CConverterApp app;
    return app.InitInstance(TextAfterProgramName().c_str());
}
