// A file name made from a title the user typed, safe to put in the temporary folder.
#pragma once

#include <string>

// Replaces each character that cannot stand in a Windows file name (\ / : * ? " < > | and control characters) with
// "_", so the name stays one file in its folder; a name that Windows would take for a device (CON, NUL, COM1, ...)
// gets a leading "_" as well. The extension is the caller's.
std::string MakeSafeFileName(const std::string& title);
