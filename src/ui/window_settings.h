// The main window's own settings in the registry: its two options and the folder the Open dialog starts in.
#pragma once

#include <cstdint>
#include <string>

struct MainWindowSettings {
    std::uint32_t confirmation = 1;  // "Show confirmation" after Send To HotSync
    std::uint32_t topmost = 1;       // "Always on top"
};

// The stored options; the defaults for those that are missing.
MainWindowSettings ReadMainWindowSettings();
// Stores both options; nothing happens when the settings key cannot be opened.
void WriteMainWindowSettings(const MainWindowSettings& settings);

// The folder of the last photo loaded, as stored (it may no longer exist); empty when none is stored.
std::string ReadLastFolder();
// Stores folder (UTF-8, any script) as the folder of the last photo loaded.
void WriteLastFolder(const std::string& folder);
