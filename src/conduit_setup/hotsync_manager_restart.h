// Finding the running HotSync Manager, asking it to shut down, and starting its program again.
#pragma once

#include <windows.h>

#include <cstddef>

// The HotSync Manager's top-level window, found by its class alone.
inline constexpr char kHotSyncManagerClass[] = "KittyHawk";
// Sent with wParam 1 and lParam 0; a non-zero reply is the HotSync Manager's consent to shut down.
inline constexpr UINT kHotSyncShutdownMessage = 48837;
inline constexpr DWORD kRestartIdleWaitMs = 10000;

// The HotSync Manager's window whatever its title, or null.
HWND FindHotSyncManager();
bool IsHotSyncManagerRunning();
// The Core key's "HotSyncPath" value (the HotSync Manager's program) into out; false when the key or value is
// missing or does not fit in capacity.
bool GetHotSyncPath(char* out, std::size_t capacity);
// Restarts a running HotSync Manager: asks it to shut down and, when it consents, starts "HotSyncPath" and waits at
// most 10 seconds for it to take input. True when there was nothing to restart, when the HotSync Manager declined,
// and after the start (even one that failed); false only when "HotSyncPath" is missing, and then nothing is sent.
bool RestartHotSyncManager();
