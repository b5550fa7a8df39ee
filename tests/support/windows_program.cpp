// Windows test programs: their own folder and Wine's window management.
#include "support/windows_program.h"

#include <memory>
#include <type_traits>

namespace testing_support {

// Finds files next to the running test program and accesses settings under HKEY_CURRENT_USER. The
// registry functions don't throw on failure: MakeWineWindowsUnmanaged returns without a change
// when its key cannot be opened, and ReadRegistryNumber returns nullopt.
std::string BesideThisProgram(const std::string& name) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length);
    const std::size_t separator = program.find_last_of("\\/");
    // The + 1 keeps the separator: C:\t\a.exe and b.dll give C:\t\b.dll. Without a separator the
    // name stands alone.
    return program.substr(0, separator == std::string::npos ? 0 : separator + 1) + name;
}

void MakeWineWindowsUnmanaged() {
    HKEY raw = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> key(raw, RegCloseKey);
    // The size of 2 counts the terminating zero, as REG_SZ data must.
    RegSetValueExA(key.get(), "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
}

std::optional<DWORD> ReadRegistryNumber(const char* keyPath, const char* name) {
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> key(raw, RegCloseKey);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // size goes in as the room available and comes back as the bytes stored, so a REG_DWORD of
    // fewer than 4 bytes is refused too.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

}  // namespace testing_support
