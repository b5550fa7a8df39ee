// The hand-over between two copies of the program: a copy started with a photo while another runs gives the
// photo's full path to the running window, which opens it as a drop and comes to the front.
#pragma once

#include <windows.h>

#include <string>

// The property the running main window carries while it takes photos handed over; removed as it closes.
inline constexpr wchar_t kRunningWindowProperty[] = L"Korvane.Tavirel.Desktop.RunningWindow";
// WM_COPYDATA's dwData for a handed-over path (the text "TvPh").
inline constexpr ULONG_PTR kHandOverData = 0x54765068;
// The longest path handed over, in wide characters; the window refuses what it cannot open with its own message.
inline constexpr std::size_t kLongestHandedOverPath = 32767;

// The main window of the copy that runs, when it takes hand-overs now; null when there is none (not yet made,
// or closing).
HWND FindRunningWindow();

// Gives path (empty: none, only to the front) to window and brings it to the front. True once the window took it;
// false when it did not answer within timeout ms or refused (it is closing).
bool HandOverPhoto(HWND window, const std::wstring& path, UINT timeout);

// The path of a WM_COPYDATA hand-over; false for any other data or a malformed one.
bool ReadHandOver(const COPYDATASTRUCT& data, std::wstring& path);

// path made full against the current folder (a copy started as "TavirelDesktop.exe photo.jpg" in a console);
// as it is when the system cannot make it so.
std::wstring FullPath(const std::wstring& path);
