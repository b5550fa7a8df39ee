// The main window's settings: values under the program's settings key.
#include "ui/window_settings.h"

#include "hotsync/file_path.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"

namespace {

// The folder the Open dialog starts in next time: that of the last photo loaded (UTF-8 in the registry's own
// text, as the folder may be named in any script).
constexpr char kLastFolderValue[] = "last folder";

}  // namespace

MainWindowSettings ReadMainWindowSettings() {
    MainWindowSettings settings;
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, false);
    if (key.IsOpen()) {
        key.ReadNumber(settings.confirmation, "hotsync confirmation");
        key.ReadNumber(settings.topmost, "topmost");
    }
    return settings;
}

void WriteMainWindowSettings(const MainWindowSettings& settings) {
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, true);
    if (!key.IsOpen())
        return;
    key.WriteDword(settings.confirmation, "hotsync confirmation");
    key.WriteDword(settings.topmost, "topmost");
}

std::string ReadLastFolder() {
    std::string folder;
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, false);
    if (key.IsOpen() && key.ReadUnicodeText(folder, CFilePath::kCapacity, kLastFolderValue) == 0)
        return folder;
    return {};
}

void WriteLastFolder(const std::string& folder) {
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, true);
    if (key.IsOpen())
        key.WriteUnicodeText(folder, kLastFolderValue);
}
