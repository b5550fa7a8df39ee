// What Windows test programs share: files built beside them, and Wine's windows without a window manager.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace testing_support {

// The full path of name in this program's own folder, where the build puts the programs and stand-ins.
std::string BesideThisProgram(const std::string& name);

// Under Xvfb there is no window manager, and Wine waits for one each time a window is shown or hidden unless its
// windows are unmanaged. Changes only the current (test) prefix, for windows made afterwards, also by programs
// started from here.
void MakeWineWindowsUnmanaged();

// The REG_DWORD value name of the key at keyPath under HKEY_CURRENT_USER; nothing when the key or value is missing
// or the value is of another type.
std::optional<DWORD> ReadRegistryNumber(const char* keyPath, const char* name);

}  // namespace testing_support
