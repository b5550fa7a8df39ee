// Driving TavirelDesktop.exe from another process: starting programs, finding their windows, reading and setting
// their controls, waiting for what they show, and saving a window's picture as a BMP file. Shared by the end to
// end tests and by desktop_screenshots.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/windows_program.h"

namespace desktop_driver {

// How long any one wait may take before it counts as a failure.
inline constexpr DWORD kDeadline = 20000;

inline constexpr char kDialogClass[] = "#32770";
inline constexpr char kMenuClass[] = "#32768";
inline constexpr char kMainCaption[] = "Tavirel Desktop";

using testing_support::BesideThisProgram;
using testing_support::MakeWineWindowsUnmanaged;

// Polls done every few milliseconds until it holds or timeout ms have passed; true when it held.
bool WaitUntil(const std::function<bool()>& done, DWORD timeout = kDeadline);

// A program started with an exact command line; ended by force when still running at the end of the scope.
class Process {
  public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False with the reason in error when CreateProcessW fails; commandLine in UTF-8.
    bool Start(const std::string& commandLine, std::string& error);
    bool IsStarted() const { return info_.hProcess != nullptr; }
    DWORD Id() const { return info_.dwProcessId; }
    HANDLE Handle() const { return info_.hProcess; }
    // True when the process has ended within timeout ms.
    bool WaitForExit(DWORD timeout = kDeadline) const;
    // The exit code once it has ended.
    std::optional<DWORD> ExitCode() const;
    void Terminate();

  private:
    PROCESS_INFORMATION info_{};
};

// Starts a program beside this one with arguments after its quoted path, and waits for it to end; the exit
// code, or nothing (with the reason in error) when it could not start or did not end in time.
std::optional<DWORD> RunBesideThisProgram(const std::string& program, const std::string& arguments, std::string& error);

// Visible top-level windows of the process (0: of any process) with that class and caption (null: any).
std::vector<HWND> FindWindows(DWORD process, const char* className, const char* caption);
// The first such window to show within timeout ms, or null.
HWND WaitForWindow(DWORD process, const char* className, const char* caption, DWORD timeout = kDeadline);
// True when the window is gone (destroyed or hidden) within timeout ms.
bool WaitUntilGone(HWND window, DWORD timeout = kDeadline);

// A control's text through WM_GETTEXT, and its new text through WM_SETTEXT, in UTF-8.
std::string Text(HWND control);
bool SetText(HWND control, const std::string& text);
// A message box's text.
std::string BoxText(HWND box);
// Presses OK (the default answer) on a message box or dialog and waits until it has gone.
bool PressOk(HWND dialog, DWORD timeout = kDeadline);

// The file name box of a file dialog: the edit edt1, or the edit inside the combo box cmb13.
HWND FileNameBox(HWND dialog);

bool IsChecked(HWND button);
// A click the button handles as the person's own (sent: returns once the click has been handled).
void Click(HWND button);
// The same click posted, for a button whose click opens something modal.
void PostClick(HWND button);

// The page (a child dialog of the main window) that holds control id, or null.
HWND FindPage(HWND main, int controlId);
// The control with that id on the page that holds it, or null.
HWND PageItem(HWND main, int controlId);
// Selects tab index with arrow keys, as the keyboard does, and waits until page shows.
bool SelectTab(HWND main, int index, HWND page, DWORD timeout = kDeadline);
// Moves a trackbar on a page to position and tells the page, as a drag that ends there does.
void MoveTrackbar(HWND trackbar, int position);
// A scroll bar control's thumb let go at position, as its parent page hears it.
void MoveScrollBar(HWND bar, int position);

// Waits until everything posted to the window's thread so far has been handled: a selection change posted to
// an edit box behind those messages has taken effect. edit must hold at least two characters.
bool Settle(HWND edit, DWORD timeout = kDeadline);
// True once the window's thread has answered a message sent now: what it was doing has returned to a message loop.
bool Ping(HWND window);
// Repaints the window and all its children now and waits until the program has drawn them and is idle.
bool Repaint(HWND window, HANDLE process, DWORD timeout = kDeadline);
// What the screen shows in the window's rectangle, frame and caption included, as the bytes of a 24-bit BMP file;
// nothing, with the reason in error, when it cannot be read.
std::vector<std::uint8_t> CaptureWindow(HWND window, std::string& error);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// TavirelDesktop.exe beside this program: its process and its main window.
class DesktopProgram {
  public:
    // Starts it with arguments as the whole text after its name (nothing for none) and waits for the main window.
    bool Start(const std::string& arguments, std::string& error) {
        return Launch(arguments, error) && WaitForMainWindow(error);
    }
    // Only starts it.
    bool Launch(const std::string& arguments, std::string& error);
    // Waits until its main window is on the screen.
    bool WaitForMainWindow(std::string& error, DWORD timeout = kDeadline);
    // Waits until the window shows the picture at path: path in the file path box and Save enabled.
    bool WaitForPicture(const std::string& path, DWORD timeout = kDeadline) const;
    // Closes the window as its close box does and waits for the program to end.
    bool Close(DWORD timeout = kDeadline);

    HWND Main() const { return main_; }
    HWND Item(int id) const { return GetDlgItem(main_, id); }
    HWND PageItem(int id) const { return desktop_driver::PageItem(main_, id); }
    Process& GetProcess() { return process_; }
    DWORD Id() const { return process_.Id(); }

  private:
    Process process_;
    HWND main_ = nullptr;
};

}  // namespace desktop_driver
