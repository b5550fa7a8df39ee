// Finding, stopping and starting the HotSync Manager again, with its child handles closed by owners.
#include "conduit_setup/hotsync_manager_restart.h"

#include <array>

#include "platform/scoped_win.h"
#include "platform/system_text.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"

HWND FindHotSyncManager() {
    return FindWindowA(kHotSyncManagerClass, nullptr);
}

bool IsHotSyncManagerRunning() {
    return FindHotSyncManager() != nullptr;
}

bool GetHotSyncPath(char* out, std::size_t capacity) {
    CRegistryKey core(kCurrentUser, kPilotCoreKeyPath, false);
    return core.IsOpen() && core.ReadText(out, static_cast<std::uint32_t>(capacity), "HotSyncPath") == 0;
}

bool RestartHotSyncManager() {
    if (!IsHotSyncManagerRunning())
        return true;
    std::array<char, MAX_PATH> program{};
    if (!GetHotSyncPath(program.data(), program.size()))
        return false;
    if (SendMessageA(FindHotSyncManager(), kHotSyncShutdownMessage, 1, 0) == 0)
        return true;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION started{};
    // The program is named as the application, not parsed from a command line, so a path with blanks cannot
    // start some other program on the way.
    if (CreateProcessW(platform::Utf8ToWide(program.data()).c_str(), nullptr, nullptr, nullptr, TRUE,
                       NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &started)) {
        const platform::ScopedHandle process(started.hProcess);
        const platform::ScopedHandle thread(started.hThread);
        WaitForInputIdle(process.Get(), kRestartIdleWaitMs);
    }
    return true;
}
