// The registry store behind CRegistryKey: the Windows registry on Windows, an in-memory tree elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An HKEY, carried as a number so that no system header leaks out. 0 is no key.
using RegistryHandle = std::uintptr_t;
inline constexpr RegistryHandle kNoRegistryKey = 0;

// The access right every key is opened with.
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

enum class RegistryType : std::uint32_t { String = 1, ExpandString = 2, Binary = 3, Number = 4 };

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// The predefined handle of a root key.
RegistryHandle GetRegistryRoot(RegistryRoot root);

// Opens subkey under root with the given access; with create, makes the key (and any missing keys above it)
// first. kNoRegistryKey on failure.
RegistryHandle OpenRegistryKey(RegistryHandle root, const char* subkey, std::uint32_t access, bool create);
void CloseRegistryKey(RegistryHandle key);

// What a read of a value came to.
enum class RegistryRead { Done, Missing, TooLarge };

// Reads the value into at most size bytes of buffer; on Done, size receives the bytes read. On Done and TooLarge,
// type receives the stored type (which may be none of RegistryType's names). The buffer is left alone unless Done. A
// null or empty name is the key's unnamed value. Text is read in the ANSI code page, so the size a caller needs is the
// one the read itself reports, never a size asked for beforehand (which for text can count wide characters).
RegistryRead ReadRegistryValue(RegistryHandle key,
                               const char* name,
                               void* buffer,
                               std::uint32_t& size,
                               RegistryType& type);

bool WriteRegistryValue(RegistryHandle key, const char* name, RegistryType type, const void* data, std::uint32_t size);

// The program's own texts in any script: a text value written and read whole (on Windows through the wide calls,
// stored as the registry's own UTF-16 text), given in UTF-8. The read fails for a missing value, one that is not
// text, and one longer than limit bytes of UTF-8.
bool WriteRegistryUnicodeText(RegistryHandle key, const char* name, const std::string& text);
bool ReadRegistryUnicodeText(RegistryHandle key, const char* name, std::size_t limit, std::string& text);
bool DeleteRegistryValue(RegistryHandle key, const char* name);

// Removes subkey with all its values and keys below it. The program never does this; tests clean up with it.
bool DeleteRegistryTree(RegistryHandle root, const char* subkey);

}  // namespace platform
