// The hand-over: the running window found by its property, the path sent in WM_COPYDATA as wide characters.
#include "ui/hand_over.h"

#include <vector>

namespace {

BOOL CALLBACK FindTaker(HWND window, LPARAM found) {
    if (GetPropW(window, kRunningWindowProperty) == nullptr)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

HWND FindRunningWindow() {
    HWND found = nullptr;
    EnumWindows(FindTaker, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool HandOverPhoto(HWND window, const std::wstring& path, UINT timeout) {
    if (path.size() > kLongestHandedOverPath)
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The copy the person just started may give the running one its right to come to the front.
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = kHandOverData;
    data.cbData = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(path.data());
    DWORD_PTR answer = FALSE;
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, timeout, &answer);
    if (sent == 0 || answer != TRUE)
        return false;
    SetForegroundWindow(window);
    return true;
}

bool ReadHandOver(const COPYDATASTRUCT& data, std::wstring& path) {
    if (data.dwData != kHandOverData || data.cbData % sizeof(wchar_t) != 0 ||
        data.cbData / sizeof(wchar_t) > kLongestHandedOverPath || (data.cbData != 0 && data.lpData == nullptr))
        return false;
    path.assign(static_cast<const wchar_t*>(data.lpData), data.cbData / sizeof(wchar_t));
    // A path ends at its first zero, as the system reads it.
    if (const std::size_t end = path.find(L'\0'); end != std::wstring::npos)
        path.resize(end);
    return true;
}

std::wstring FullPath(const std::wstring& path) {
    if (path.empty())
        return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::vector<wchar_t> full(needed + 1, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    return got == 0 || got >= full.size() ? path : std::wstring(full.data(), got);
}
