// The registry store behind CRegistryKey: the Windows registry on Windows, an in-memory tree elsewhere.
#pragma once

#include <cstdint>

namespace platform {

// An HKEY, carried as a number so that no system header leaks out. 0 is no key.
using RegistryHandle = std::uintptr_t;
inline constexpr RegistryHandle kNoRegistryKey = 0;

// The access right every key is opened with.
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

enum class RegistryType : std::uint32_t { String = 1, Binary = 3, Number = 4 };

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// The predefined handle of a root key.
RegistryHandle GetRegistryRoot(RegistryRoot root);

// Opens subkey under root with the given access; with create, makes the key (and any missing keys above it)
// first. kNoRegistryKey on failure.
RegistryHandle OpenRegistryKey(RegistryHandle root, const char* subkey, std::uint32_t access, bool create);
void CloseRegistryKey(RegistryHandle key);

// The stored size of a value in bytes; false when the value does not exist. A null or empty name is the key's
// unnamed value.
bool GetRegistryValueSize(RegistryHandle key, const char* name, std::uint32_t& size);

// Copies the value's bytes into buffer when they fit in size; size receives the stored size. False when the value
// does not exist or is larger than size; the buffer is then left alone.
bool ReadRegistryValue(RegistryHandle key, const char* name, void* buffer, std::uint32_t& size);

bool WriteRegistryValue(RegistryHandle key, const char* name, RegistryType type, const void* data, std::uint32_t size);
bool DeleteRegistryValue(RegistryHandle key, const char* name);

// Removes subkey with all its values and keys below it. The program never does this; tests clean up with it.
bool DeleteRegistryTree(RegistryHandle root, const char* subkey);

}  // namespace platform
