// Pictures of TavirelDesktop.exe's window for the README and the demo:
//   desktop_screenshots.exe OUTDIR PHOTO.jpg
// starts the program beside this one with PHOTO on its command line and saves four 24-bit BMP captures of its
// window, frame and caption included, into OUTDIR: image-page.bmp (the converted picture), image-original.bmp (the
// colour picture), note-page.bmp (a note typed in) and info-page.bmp. Then it closes the program. Exit code 0, or
// 1 with the reason on standard error.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop_driver.h"
#include "ui/resource_ids.h"

namespace {

using namespace desktop_driver;

constexpr char kErrorCaption[] = "Error Occured!!!";
constexpr char kNote[] = "Sunday walk by the river.\r\nThe mouse came out of the hedge\r\nright at our feet.";

// Thrown with the reason when a step fails; main prints it.
struct Failure {
    std::string reason;
};

void Check(bool done, const std::string& reason) {
    if (!done)
        throw Failure{reason};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder + name;
    return folder + "\\" + name;
}

// Repaints the window and saves it once two captures in a row agree, so what is saved is what stays on screen.
void Capture(DesktopProgram& program, const std::string& path) {
    Check(Repaint(program.Main(), program.GetProcess().Handle()), "the window did not finish repainting");
    std::string error;
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> shown;
    const bool steady = WaitUntil([&] {
        previous = std::move(shown);
        shown = CaptureWindow(program.Main(), error);
        return !shown.empty() && shown == previous;
    });
    Check(!shown.empty(), "cannot capture the window: " + error);
    Check(steady, "the window's picture did not settle");
    Check(WriteFileBytes(path, shown, error), error);
    std::printf("%s\n", path.c_str());
}

void ChooseTab(DesktopProgram& program, int index, int controlOnPage) {
    HWND page = FindPage(program.Main(), controlOnPage);
    Check(page != nullptr, "no page holds control " + std::to_string(controlOnPage));
    Check(SelectTab(program.Main(), index, page), "tab " + std::to_string(index) + " did not show its page");
}

void TakePictures(const std::string& folder, const std::string& photo) {
    MakeWineWindowsUnmanaged();
    DesktopProgram program;
    std::string error;
    Check(program.Start(photo, error), error);
    Check(program.WaitForPicture(photo), "the window never showed " + photo);

    Click(program.PageItem(ids::kPalmPilot));
    Capture(program, JoinPath(folder, "image-page.bmp"));
    Click(program.PageItem(ids::kOriginal));
    Capture(program, JoinPath(folder, "image-original.bmp"));
    Click(program.PageItem(ids::kPalmPilot));

    Check(SetText(program.PageItem(ids::kNoteBox), kNote), "cannot set the note");
    ChooseTab(program, 1, ids::kNoteBox);
    Capture(program, JoinPath(folder, "note-page.bmp"));

    // Without the desktop sync software the program says so first when the Information tab is chosen.
    HWND info = FindPage(program.Main(), ids::kCompanyText);
    Check(info != nullptr, "no Information page");
    PostMessageA(GetDlgItem(program.Main(), ids::kTabs), WM_KEYDOWN, VK_RIGHT, 1);
    HWND box = nullptr;
    Check(WaitUntil([&] {
              const std::vector<HWND> boxes = FindWindows(program.Id(), kDialogClass, kErrorCaption);
              box = boxes.empty() ? nullptr : boxes.front();
              return box || IsWindowVisible(info);
          }),
          "the Information tab did not show its page");
    if (box)
        Check(PressOk(box), "the box about the Conduit Manager did not close");
    Check(WaitUntil([&] { return IsWindowVisible(info) != FALSE; }), "the Information page did not show");
    Capture(program, JoinPath(folder, "info-page.bmp"));

    Check(program.Close(), "the program did not end after its window was closed");
}

}  // namespace

// An argument of the wide command line as UTF-8, which the driver speaks: a photo's name in any script arrives whole.
std::string Utf8Argument(const wchar_t* argument) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) {
        std::fprintf(stderr, "usage: desktop_screenshots OUTDIR PHOTO.jpg\n");
        return 2;
    }
    try {
        TakePictures(Utf8Argument(argv[1]), Utf8Argument(argv[2]));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "desktop_screenshots: %s\n", failure.reason.c_str());
        return 1;
    }
    return 0;
}
