// The system's Open and Save dialogs as the main window asks them, with wide names throughout.
#pragma once

#include <windows.h>

#include <string>

// Asks for a JPEG to open, starting in folder (none: the system's choice) with an empty name box. True with path
// (UTF-8) when the person chose a file.
bool AskOpenFilePath(HWND owner, const std::string& folder, std::string& path);
// Asks where to save the handheld file, starting in folder with proposed in the name box; asks before replacing a
// file. True with path (UTF-8) when the person chose a name.
bool AskSaveFilePath(HWND owner, const std::string& folder, const std::string& proposed, std::string& path);

// The person's Pictures folder, or nothing when the system names none.
std::string PicturesFolder();
