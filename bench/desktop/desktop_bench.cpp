// Figures of the desktop program under Wine:
//   desktop_bench.exe PHOTO.jpg [RUNS]
// how long from starting TavirelDesktop.exe with a photo on its command line until its window shows that photo,
// and how long one trackbar step takes (the reconversion and the redraw of the preview), measured in this process
// on the same window class;
//   desktop_bench.exe --open RUNS PHOTO.jpg...
// for each photo, the window's open (LoadPicture: the load and both working pictures) against a plain decode of
// the same photo in this process (every row into one row buffer, the library's defaults), as the median of RUNS
// ratios of pairs run one after the other;
//   desktop_bench.exe --peak WIDTH HEIGHT
// the peak working set of TavirelDesktop.exe opening a baseline photo of that size, which this program writes
// first (row by row, so it needs no picture of that size itself);
//   desktop_bench.exe --repeat streaming|plain RUNS PHOTO.jpg
// the streaming load, or the plain decode, RUNS times and nothing else, for a profiler: under `perf record`, Wine
// maps this program at its image base, so the samples perf leaves unnamed in it are named by the addresses of
// the symbols `nm` lists in the .exe.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <psapi.h>

#include <cstdint>

#include <jpeglib.h>

#include "imaging/jpeg_loader.h"
#include "plain_jpeg_decode.h"
#include "platform/file_handle.h"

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

// Seconds to decode every row of photo into one row buffer with the library's defaults (the opening and closing
// of the file not counted); negative when it cannot be read.
double TimePlainDecode(const std::string& photo) {
    FILE* in = std::fopen(photo.c_str(), "rb");
    if (!in)
        return -1;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const bool decoded = plain_jpeg_decode(in, 0) == 0;
    QueryPerformanceCounter(&end);
    std::fclose(in);
    return decoded ? Seconds(start, end) : -1;
}

// Seconds of LoadJpegFitted alone on photo, the part of the open that is the streaming load.
double TimeStreamingLoad(const std::string& photo) {
    platform::ScopedFile file(platform::OpenExistingFile(photo.c_str(), platform::FileAccess::Read));
    if (!file.IsOpen())
        return -1;
    CRasterImage colour;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool warned = false;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const FittedLoad load = LoadJpegFitted(file.Get(), colour, width, height, &warned);
    QueryPerformanceCounter(&end);
    return load == FittedLoad::Loaded ? Seconds(start, end) : -1;
}

// The open's cost against the plain decode's for each photo: pairs of the two, one after the other, in one window.
int ReportOpens(int runs, const std::vector<std::string>& photos) {
    const platform::ScopedMessagePresenter quiet([](const platform::Message& message) {
        std::fprintf(stderr, "desktop_bench: %s: %s\n", message.caption.c_str(), message.text.c_str());
        return platform::MessageAnswer::Ok;
    });
    CMainDialog window;
    if (!window.CreateModeless(nullptr))
        return 1;
    for (const std::string& photo : photos) {
        std::vector<double> opens, plains, ratios, loads;
        // One pair first, not counted: the file in the system's cache, the code paged in.
        window.LoadPicture(photo);
        TimePlainDecode(photo);
        for (int i = 0; i < runs; ++i) {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            window.LoadPicture(photo);
            QueryPerformanceCounter(&end);
            const double plain = TimePlainDecode(photo);
            if (plain <= 0 || window.GetItemText(ids::kFilePath) != photo) {
                std::fprintf(stderr, "desktop_bench: %s could not be opened\n", photo.c_str());
                return 1;
            }
            opens.push_back(Seconds(start, end));
            plains.push_back(plain);
            ratios.push_back(opens.back() / plain);
            loads.push_back(TimeStreamingLoad(photo) / plain);
        }
        std::printf(
            "%s: open in the window %.1f ms, plain decode %.1f ms: %.3f x (target at most 0.7 x); the "
            "streaming load alone %.3f x\n",
            photo.c_str(), Median(opens) * 1000, Median(plains) * 1000, Median(ratios), Median(loads));
    }
    DestroyWindow(window.GetHwnd());
    return 0;
}

// A baseline 4:2:0 photo of width x height with a gradient, written row by row.
bool WriteLargePhoto(const std::string& path, int width, int height) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<JSAMPLE>(x * 255 / width);
            row[3 * x + 1] = static_cast<JSAMPLE>(y * 255 / height);
            row[3 * x + 2] = static_cast<JSAMPLE>((x / 64 + y / 64) % 2 ? 200 : 40);
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// The peak working set of TavirelDesktop.exe once its window shows a width x height photo.
int ReportPeak(int width, int height) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string photo = std::string(folder) + "desktop-bench-large.jpg";
    if (!WriteLargePhoto(photo, width, height)) {
        std::fprintf(stderr, "desktop_bench: cannot write %s\n", photo.c_str());
        return 1;
    }
    const std::string command = "\"" + ProgramBesideMe("TavirelDesktop.exe") + "\" " + photo;
    std::string line = command;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        DeleteFileA(photo.c_str());
        return 1;
    }
    bool shown = false;
    for (int polls = 0; polls < 120000 && !shown; ++polls) {
        if (HWND window = FindMainWindow(process.dwProcessId)) {
            char text[MAX_PATH] = {};
            SendMessageA(GetDlgItem(window, ids::kFilePath), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            shown = photo == text;
        }
        if (!shown)
            Sleep(1);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const bool measured = shown && GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);
    if (HWND window = FindMainWindow(process.dwProcessId))
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileA(photo.c_str());
    if (!measured) {
        std::fprintf(stderr, "desktop_bench: the window never showed the %d x %d photo\n", width, height);
        return 1;
    }
    std::printf("peak working set opening a %d x %d photo (%.1f megapixels): %.1f MB (target at most 64 MB)\n", width,
                height, width * static_cast<double>(height) / 1e6,
                static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: desktop_bench PHOTO.jpg [RUNS] | --open RUNS PHOTO.jpg... | --peak WIDTH HEIGHT | --repeat "
            "streaming|plain RUNS PHOTO.jpg\n");
        return 2;
    }
    if (std::string(argv[1]) == "--open" && argc >= 4) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        return ReportOpens(std::max(1, std::atoi(argv[2])), std::vector<std::string>(argv + 3, argv + argc));
    }
    if (std::string(argv[1]) == "--repeat" && argc == 5) {
        const std::string what = argv[2];
        const int runs = std::atoi(argv[3]);
        for (int i = 0; i < runs; ++i) {
            const double seconds = what == "plain" ? TimePlainDecode(argv[4]) : TimeStreamingLoad(argv[4]);
            if (seconds < 0 || (what != "plain" && what != "streaming")) {
                std::fprintf(stderr, "desktop_bench: %s could not be read\n", argv[4]);
                return 1;
            }
        }
        return 0;
    }
    if (std::string(argv[1]) == "--peak" && argc == 4)
        return ReportPeak(std::atoi(argv[2]), std::atoi(argv[3]));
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
