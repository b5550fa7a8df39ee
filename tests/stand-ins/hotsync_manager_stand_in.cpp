// A stand-in HotSync Manager: a top-level window of class "KittyHawk" that answers the shut-down message with the
// reply the test chose and ends when it consents. It writes what happens to it, one line each, into a log file:
// "started PID", "asked WPARAM LPARAM", "ended".
//
// Environment (inherited by a restarted copy, which gets no command line):
//   TAVIREL_STAND_IN_LOG    the log file, appended to
//   TAVIREL_STAND_IN_REPLY  the reply to the shut-down message, decimal; 1 when unset
#include <windows.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT kShutdownMessage = 48837;

LRESULT g_reply = 1;

std::string Environment(const char* name) {
    std::array<char, MAX_PATH> value{};
    DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    return length > 0 && length < value.size() ? std::string(value.data(), length) : std::string();
}

void Log(const std::string& line) {
    const std::string path = Environment("TAVIREL_STAND_IN_LOG");
    if (path.empty())
        return;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kShutdownMessage:
            Log("asked " + std::to_string(wParam) + " " + std::to_string(lParam));
            if (g_reply != 0)
                PostMessageA(window, WM_CLOSE, 0, 0);
            return g_reply;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::string reply = Environment("TAVIREL_STAND_IN_REPLY");
    if (!reply.empty())
        g_reply = std::atol(reply.c_str());

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "KittyHawk";
    if (RegisterClassA(&windowClass) == 0)
        return 1;
    HWND window = CreateWindowExA(0, "KittyHawk", "HotSync Manager stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    Log("started " + std::to_string(GetCurrentProcessId()));

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Log("ended");
    return 0;
}
