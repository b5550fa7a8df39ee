// Where the program's settings and the desktop sync software's values live, all under HKEY_CURRENT_USER.
#pragma once

// The program's own settings: the main window's two options and the Image page's four.
inline constexpr char kSettingsKeyPath[] = "Software\\Korvane\\QuorethDroplet\\preview";
// The photo-of-the-day conduit's own settings, which the conduit library reads (with its own copy of these names).
inline constexpr char kConduitSettingsKeyPath[] = "Software\\Korvane\\QuorethDroplet\\conduit";
inline constexpr char kPhotoSourceValue[] = "photo source";

// Keys of the desktop sync software; opened only, never created.
inline constexpr char kPilotCoreKeyPath[] = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
inline constexpr char kPilotPreferencesKeyPath[] = "Software\\U.S. Robotics\\Pilot Desktop\\Preferences";
inline constexpr char kPilotHotSyncManagerKeyPath[] = "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager";
