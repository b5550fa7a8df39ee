// The driver's calls: programs started under Wine, their windows found, controls read and set from outside.
#include "desktop_driver.h"

#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/system_text.h"
#include "ui/resource_ids.h"

namespace desktop_driver {

namespace {

// Operates a desktop program from another process: starts it, finds its windows, works its
// controls and copies its pixels from the screen. Questions go through Send, which gives up after
// kDeadline; actions that must not block are posted, and WaitUntil then polls every 10 ms for
// their visible effect. DesktopProgram ties this together: Launch comes first, then
// WaitForMainWindow, which fills the main_ handle that Close posts to. Failure shows as false,
// null or an empty value, in some calls with a text in error.
constexpr DWORD kPollInterval = 10;
// The id Windows and Wine give the text of a message box.
constexpr int kMessageBoxText = 0xFFFF;

// A message sent to another program's window, answered or given up on after the deadline (then 0).
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    // A time-out looks the same as an answer of 0, so after one Text returns an empty string and
    // IsChecked returns false.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kDeadline, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string Caption(HWND window) {
    // For another process's window GetWindowTextW reads the stored caption without sending a
    // message, so a hung program cannot block the search. It does not fetch the text of controls
    // there, which is why Text sends WM_GETTEXT.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return platform::WideToUtf8(text);
}

std::string LastError(const std::string& what) {
    // The code is read before the message is put together, because allocating strings could change
    // the thread's last error.
    const DWORD code = GetLastError();
    return what + " failed with error " + std::to_string(code);
}

// A process of 0 and a null className or caption each match any window.
struct WindowSearch {
    DWORD process;
    const char* className;
    const char* caption;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((search.process == 0 || owner == search.process) && IsWindowVisible(window) &&
        (!search.className || ClassName(window) == search.className) &&
        (!search.caption || Caption(window) == search.caption))
        search.found.push_back(window);
    // TRUE keeps the enumeration going, so every match is collected.
    return TRUE;
}

struct PageSearch {
    HWND main;
    int controlId;
    HWND page;
};

BOOL CALLBACK MatchPage(HWND child, LPARAM data) {
    auto& search = *reinterpret_cast<PageSearch*>(data);
    // EnumChildWindows also visits nested windows, so the parent test keeps only direct children
    // of the main window. A page is recognised by a control it contains, not by its own id.
    if (GetParent(child) == search.main && ClassName(child) == kDialogClass && GetDlgItem(child, search.controlId)) {
        search.page = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindPendingPaint(HWND child, LPARAM data) {
    if (GetUpdateRect(child, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(data) = true;
        return FALSE;
    }
    return TRUE;
}

bool PaintPending(HWND window) {
    // Each child window has its own update region, so a clean parent says nothing about its
    // controls and they are asked too.
    bool pending = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    if (!pending)
        EnumChildWindows(window, FindPendingPaint, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms. The condition is tested before the time, so it runs once even with a timeout of 0,
        // and a slow condition can overrun the timeout.
        if (GetTickCount() - start >= timeout)
            return false;
        Sleep(kPollInterval);
    }
}

Process::~Process() {
    if (!info_.hProcess)
        return;
    // Terminate needs the process handle, so it comes before the handles are closed.
    Terminate();
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool Process::Start(const std::string& commandLine, std::string& error) {
    std::wstring line = platform::Utf8ToWide(commandLine);
    // CreateProcessW may write into the command line, so it gets a mutable, terminated buffer
    // instead of a constant string.
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_)) {
        // A zero hProcess marks the object as holding no process, which the destructor and the
        // other methods test.
        info_ = {};
        error = LastError("CreateProcessW of " + commandLine);
        return false;
    }
    return true;
}

bool Process::WaitForExit(DWORD timeout) const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, timeout) == WAIT_OBJECT_0;
}

std::optional<DWORD> Process::ExitCode() const {
    DWORD code = 0;
    // A running process reports STILL_ACTIVE, which is returned as no exit code yet.
    if (!info_.hProcess || !GetExitCodeProcess(info_.hProcess, &code) || code == STILL_ACTIVE)
        return std::nullopt;
    return code;
}

void Process::Terminate() {
    // A zero wait that times out means the process still runs; one that has already ended keeps
    // its own exit code.
    if (info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 1);
        // TerminateProcess only starts the ending, so this waits until the process is really gone.
        WaitForSingleObject(info_.hProcess, kDeadline);
    }
}

std::optional<DWORD> RunBesideThisProgram(const std::string& program,
                                          const std::string& arguments,
                                          std::string& error) {
    Process process;
    if (!process.Start("\"" + BesideThisProgram(program) + "\" " + arguments, error))
        return std::nullopt;
    // On a time-out the local Process goes out of scope and its destructor ends the program.
    if (!process.WaitForExit()) {
        error = program + " did not end within " + std::to_string(kDeadline) + " ms";
        return std::nullopt;
    }
    return process.ExitCode();
}

std::vector<HWND> FindWindows(DWORD process, const char* className, const char* caption) {
    WindowSearch search{process, className, caption, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(DWORD process, const char* className, const char* caption, DWORD timeout) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const std::vector<HWND> windows = FindWindows(process, className, caption);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        timeout);
    return found;
}

bool WaitUntilGone(HWND window, DWORD timeout) {
    // A dialog that is hidden but not yet destroyed counts as gone.
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

std::string Text(HWND control) {
    if (!control)
        return {};
    const auto length = static_cast<std::size_t>(Send(control, WM_GETTEXTLENGTH, 0, 0));
    // WM_GETTEXT counts the terminating zero in the size it is given: for "abc" the length is 3,
    // the buffer 4 and the answer 3.
    std::vector<wchar_t> text(length + 1);
    const auto got = static_cast<std::size_t>(
        Send(control, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
    return platform::WideToUtf8(std::wstring(text.data(), got < text.size() ? got : 0));
}

bool SetText(HWND control, const std::string& text) {
    const std::wstring wide = platform::Utf8ToWide(text);
    return control && Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str())) == TRUE;
}

std::string BoxText(HWND box) {
    return Text(GetDlgItem(box, kMessageBoxText));
}

bool PressOk(HWND dialog, DWORD timeout) {
    // Posted, so that a handler which opens another dialog or runs long does not hold the caller;
    // success is judged by the dialog disappearing.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return WaitUntilGone(dialog, timeout);
}

HWND FileNameBox(HWND dialog) {
    constexpr int kEdit1 = 0x480;
    constexpr int kCombo13 = 0x47C;
    HWND edit = GetDlgItem(dialog, kEdit1);
    // The file dialog may keep its name field in a plain edit or in a combo box, so a hidden edit
    // is passed over.
    if (edit && IsWindowVisible(edit))
        return edit;
    HWND combo = GetDlgItem(dialog, kCombo13);
    if (!combo)
        return nullptr;
    // This finds a direct child only; when the edit lies deeper, the combo itself is returned.
    HWND inner = FindWindowExA(combo, nullptr, "Edit", nullptr);
    return inner ? inner : combo;
}

bool IsChecked(HWND button) {
    return Send(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Click(HWND button) {
    // Returns after the button's handler has finished, or at the deadline. A button that opens a
    // modal dialog needs PostClick, which returns at once.
    Send(button, BM_CLICK, 0, 0);
}

void PostClick(HWND button) {
    PostMessageA(button, BM_CLICK, 0, 0);
}

HWND FindPage(HWND main, int controlId) {
    PageSearch search{main, controlId, nullptr};
    EnumChildWindows(main, MatchPage, reinterpret_cast<LPARAM>(&search));
    return search.page;
}

HWND PageItem(HWND main, int controlId) {
    HWND page = FindPage(main, controlId);
    return page ? GetDlgItem(page, controlId) : nullptr;
}

bool SelectTab(HWND main, int index, HWND page, DWORD timeout) {
    HWND tabs = GetDlgItem(main, ids::kTabs);
    if (!tabs || !page)
        return false;
    const int current = static_cast<int>(Send(tabs, TCM_GETCURSEL, 0, 0));
    const WPARAM key = index > current ? VK_RIGHT : VK_LEFT;
    // Arrow keys are used because TCM_SETCURSEL does not notify the parent, which then would not
    // switch pages. From tab 0 to tab 2 this posts VK_RIGHT twice; for the current tab it posts
    // nothing.
    for (int step = current; step != index; step += index > current ? 1 : -1)
        PostMessageA(tabs, WM_KEYDOWN, key, 1);
    return WaitUntil([&] { return Send(tabs, TCM_GETCURSEL, 0, 0) == index && IsWindowVisible(page); }, timeout);
}

void MoveTrackbar(HWND trackbar, int position) {
    const bool vertical = (GetWindowLongA(trackbar, GWL_STYLE) & TBS_VERT) != 0;
    Send(trackbar, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS moves the thumb without telling the parent, so the scroll message a user's drag
    // would cause is sent separately.
    Send(GetParent(trackbar), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
         reinterpret_cast<LPARAM>(trackbar));
}

void MoveScrollBar(HWND bar, int position) {
    const UINT message = (GetWindowLongA(bar, GWL_STYLE) & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in 16 bits of wParam, so it must lie between 0 and 65535. The bar
    // itself is not moved here; that is left to the parent's handler.
    Send(GetParent(bar), message, MAKEWPARAM(SB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
    Send(GetParent(bar), message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
}

bool Settle(HWND edit, DWORD timeout) {
    // A selection the box does not have yet, so that the change shows when the posted message is handled.
    const LRESULT now = Send(edit, EM_GETSEL, 0, 0);
    // With 0 to 1 already selected the new end is 2, otherwise 1. The box must hold at least that
    // many characters, or the selection is cut short and the wait fails.
    const WORD end = LOWORD(now) == 0 && HIWORD(now) == 1 ? 2 : 1;
    // Posted messages are handled in order, so once this selection appears, those posted to the
    // program's window thread earlier have been taken too.
    PostMessageA(edit, EM_SETSEL, 0, end);
    return WaitUntil([&] { return Send(edit, EM_GETSEL, 0, 0) == MAKELONG(0, end); }, timeout);
}

bool Ping(HWND window) {
    DWORD_PTR ignored = 0;
    // Calls the API directly because WM_NULL is normally answered with 0, which Send could not
    // tell from a time-out.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kDeadline, &ignored) != 0;
}

bool Repaint(HWND window, HANDLE process, DWORD timeout) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Drawn: nothing left to paint, the program has answered a message since, and it waits for input.
    return WaitUntil([&] { return !PaintPending(window) && Ping(window) && WaitForInputIdle(process, 0) == 0; },
                     timeout);
}

std::vector<std::uint8_t> CaptureWindow(HWND window, std::string& error) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) {
        error = LastError("GetWindowRect");
        return {};
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        error = "the window has no area to capture";
        return {};
    }

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up rows, as a BMP file stores them
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    // For 5 by 2 pixels: 54 bytes of headers and two rows of 16 make 86.
    file.bfSize = file.bfOffBits + header.biSizeImage;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    BITMAPINFO info{};
    info.bmiHeader = header;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint8_t> bmp;
    if (memory && bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The source is the screen, so the window must be visible and uncovered; anything lying
        // over it is captured as well.
        if (BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch its drawing, so the copy has to be finished before the pixels are read
            // directly through bits.
            GdiFlush();
            const auto* start = static_cast<const std::uint8_t*>(bits);
            bmp.insert(bmp.end(), reinterpret_cast<const std::uint8_t*>(&file),
                       reinterpret_cast<const std::uint8_t*>(&file) + sizeof file);
            bmp.insert(bmp.end(), reinterpret_cast<const std::uint8_t*>(&header),
                       reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
            // The pixel memory belongs to the bitmap, so it is copied before DeleteObject below.
            bmp.insert(bmp.end(), start, start + header.biSizeImage);
        } else {
            error = LastError("BitBlt from the screen");
        }
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, previous);
    } else {
        error = LastError("CreateDIBSection");
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bmp;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = LastError("CreateFileA of " + path);
        return false;
    }
    DWORD done = 0;
    const auto size = static_cast<DWORD>(bytes.size());
    // A short write counts as a failure, and the error is read before CloseHandle can replace it.
    const bool written = WriteFile(out, bytes.data(), size, &done, nullptr) && done == size;
    if (!written)
        error = LastError("writing " + path);
    CloseHandle(out);
    return written;
}

bool DesktopProgram::Launch(const std::string& arguments, std::string& error) {
    const std::string program = "\"" + BesideThisProgram("TavirelDesktop.exe") + "\"";
    return process_.Start(arguments.empty() ? program : program + " " + arguments, error);
}

bool DesktopProgram::WaitForMainWindow(std::string& error, DWORD timeout) {
    // Searching by process id keeps another running copy with the same caption from being taken.
    main_ = WaitForWindow(process_.Id(), kDialogClass, kMainCaption, timeout);
    if (!main_)
        error = "TavirelDesktop.exe showed no window \"" + std::string(kMainCaption) + "\" within " +
                std::to_string(timeout) + " ms";
    return main_ != nullptr;
}

bool DesktopProgram::WaitForPicture(const std::string& path, DWORD timeout) const {
    // Both signs are required: the path must match exactly, as UTF-8, and Save must be enabled.
    return WaitUntil([&] { return Text(Item(ids::kFilePath)) == path && IsWindowEnabled(Item(ids::kSave)); }, timeout);
}

bool DesktopProgram::Close(DWORD timeout) {
    // Only asks the program to close. If it stays open the result is false and the process runs on
    // until process_ is terminated or destroyed.
    PostMessageA(main_, WM_CLOSE, 0, 0);
    return process_.WaitForExit(timeout);
}

}  // namespace desktop_driver
