// Figures of the desktop program under Wine: how long from starting TavirelDesktop.exe with a photo on its
// command line until its window shows that photo, and how long one trackbar step takes (the reconversion
// and the redraw of the preview), measured in this process on the same window class.
//   desktop_bench.exe PHOTO.jpg [RUNS]
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string ProgramBesideMe(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && GetDlgItem(window, ids::kTabs) && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The main window of the program with that process id, or null.
HWND FindMainWindow(DWORD process) {
    WindowSearch search{process, nullptr};
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Seconds from CreateProcess until the window's file path box names the photo; negative when it never did.
double TimeToPictureShown(const std::string& photo) {
    std::string command = "\"" + ProgramBesideMe("TavirelDesktop.exe") + "\" " + photo;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    double seconds = -1;
    for (int polls = 0; polls < 60000 && seconds < 0; ++polls) {
        if (HWND window = FindMainWindow(process.dwProcessId)) {
            char text[MAX_PATH] = {};
            SendMessageA(GetDlgItem(window, ids::kFilePath), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            if (photo == text) {
                QueryPerformanceCounter(&shown);
                seconds = Seconds(start, shown);
                PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                break;
            }
        }
        Sleep(1);
    }
    if (seconds < 0)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seconds;
}

// Seconds per contrast step: the trackbar moved and its notification handled, the preview drawn, in a window made
// in this process, so a step can be timed without crossing processes.
double TimePerTrackbarStep(const std::string& photo, int steps) {
    const platform::ScopedMessagePresenter quiet([](const platform::Message& message) {
        std::fprintf(stderr, "desktop_bench: %s: %s\n", message.caption.c_str(), message.text.c_str());
        return platform::MessageAnswer::Ok;
    });
    CMainDialog window;
    if (!window.CreateModeless(nullptr))
        return -1;
    ShowWindow(window.GetHwnd(), SW_SHOW);
    window.LoadPicture(photo);
    HWND page = window.GetImagePage().GetHwnd();
    HWND trackbar = GetDlgItem(page, ids::kContrast);
    std::vector<double> times;
    for (int i = 0; i < steps; ++i) {
        const int position = 60 + (i * 7) % 140;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
        SendMessageA(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(trackbar));
        GdiFlush();
        QueryPerformanceCounter(&end);
        times.push_back(Seconds(start, end));
    }
    DestroyWindow(window.GetHwnd());
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_bench PHOTO.jpg [RUNS]\n");
        return 2;
    }
    const std::string photo = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<double> starts;
    for (int i = 0; i < runs; ++i) {
        const double seconds = TimeToPictureShown(photo);
        if (seconds < 0) {
            std::fprintf(stderr, "desktop_bench: the window never showed %s\n", photo.c_str());
            return 1;
        }
        starts.push_back(seconds);
    }
    const double step = TimePerTrackbarStep(photo, 200);
    if (step < 0) {
        std::fprintf(stderr, "desktop_bench: the window could not be made\n");
        return 1;
    }
    std::printf("start to window showing the photo: %.0f ms (median of %d)\n", Median(starts) * 1000, runs);
    std::printf("one trackbar step (reconvert and redraw): %.2f ms (median of 200)\n", step * 1000);
    return 0;
}
