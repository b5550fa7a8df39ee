// Start-up: the guard (with the hand-over to a copy that runs already), the common controls, then the main window's
// modal loop as the program's only loop.
#include "app/converter_app.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/message_presenter.h"
#include "platform/scoped_win.h"
#include "platform/system_text.h"
#include "ui/dialog.h"
#include "ui/hand_over.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace {

// How long a second copy tries to reach the running one, or waits for a closing one to end.
constexpr DWORD kHandOverPatience = 5000;
// How long each wait for the closing copy to end lasts, between looks for a running window.
constexpr DWORD kTryTime = 100;

}  // namespace

int CConverterApp::InitInstance(const char* commandLine) {
    const std::string text = commandLine ? commandLine : "";
    platform::InstanceMutex guard(kInstanceMutexName);
    if (!guard.IsOnlyInstance()) {
        // The running window opens the photo as a drop; one that is closing is waited for, and this copy runs.
        const std::wstring photo = FullPath(platform::Utf8ToWide(ProgramArgument(text)));
        const auto giveUp = [&photo] {
            platform::Message message;
            message.text = photo.empty()
                               ? std::string("Tavirel Desktop is already running, but its window does not answer.")
                               : "Tavirel Desktop is already running, but its window does not answer, so " +
                                     platform::WideToUtf8(photo) + " was not opened.";
            message.text += "\n\nPlease close it and try again.";
            message.caption = LoadResourceString(ids::kErrorCaption);
            message.icon = platform::MessageIcon::Error;
            platform::ShowMessage(message);
            return 1;
        };
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= kHandOverPatience)
                return giveUp();
            // All the time left for the answer: a window busy with a large photo answers once it is done, and a
            // hand-over that timed out may still arrive later, so it is never sent again.
            if (HWND running = FindRunningWindow()) {
                if (HandOverPhoto(running, photo, std::max(kHandOverPatience - elapsed, kTryTime)))
                    return 0;
                if (GetTickCount() - start >= kHandOverPatience)
                    return giveUp();
            }
            if (guard.WaitForOnlyInstance(kTryTime))
                break;
        }
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    CMainDialog window(text);
    window.DoModal(nullptr);
    return 0;
}
