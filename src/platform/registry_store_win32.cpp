// The Windows registry behind the registry store (advapi32). Value names match regardless of case there already.
#include "platform/registry_store.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/system_text.h"

namespace platform {
namespace {

// Registry handles travel as plain numbers and become HKEYs again just before each advapi32 call,
// whose status is folded into a bool, a RegistryRead or kNoRegistryKey. Plain values go through
// the ANSI calls and the program's own texts through the wide ones, both on keys from
// OpenRegistryKey or a root. A key opened there stays open until CloseRegistryKey.
HKEY ToKey(RegistryHandle key) {
    return reinterpret_cast<HKEY>(key);
}

}  // namespace

RegistryHandle GetRegistryRoot(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot:
            return reinterpret_cast<RegistryHandle>(HKEY_CLASSES_ROOT);
        case RegistryRoot::CurrentUser:
            return reinterpret_cast<RegistryHandle>(HKEY_CURRENT_USER);
        case RegistryRoot::LocalMachine:
            return reinterpret_cast<RegistryHandle>(HKEY_LOCAL_MACHINE);
    }
    return kNoRegistryKey;
}

RegistryHandle OpenRegistryKey(RegistryHandle root, const char* subkey, std::uint32_t access, bool create) {
    if (root == kNoRegistryKey || subkey == nullptr)
        return kNoRegistryKey;
    HKEY key = nullptr;
    // RegCreateKeyExA also opens a key that already exists, so create does no harm to a present
    // key and its values.
    LONG status = create ? RegCreateKeyExA(ToKey(root), subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                           &key, nullptr)
                         : RegOpenKeyExA(ToKey(root), subkey, 0, access, &key);
    return status == ERROR_SUCCESS ? reinterpret_cast<RegistryHandle>(key) : kNoRegistryKey;
}

void CloseRegistryKey(RegistryHandle key) {
    if (key != kNoRegistryKey)
        RegCloseKey(ToKey(key));
}

RegistryRead ReadRegistryValue(RegistryHandle key,
                               const char* name,
                               void* buffer,
                               std::uint32_t& size,
                               RegistryType& type) {
    // Read aside: a read that finds the buffer too small may already have written into it.
    std::vector<BYTE> bytes(std::max<std::uint32_t>(size, 1));
    // Goes in as the capacity and comes back as the byte count. The buffer above has at least one
    // byte even for size 0, because a null address would turn the read into a size query that
    // succeeds instead of reporting ERROR_MORE_DATA.
    DWORD got = size;
    DWORD stored = 0;
    LONG status = RegQueryValueExA(ToKey(key), name, nullptr, &stored, bytes.data(), &got);
    if (status == ERROR_MORE_DATA) {
        // Only the type is asked for again; the size such a query gives is not what the ANSI text needs.
        stored = REG_NONE;
        // Should this query fail, type stays REG_NONE, which is 0 and none of RegistryType's
        // names.
        RegQueryValueExA(ToKey(key), name, nullptr, &stored, nullptr, nullptr);
        type = static_cast<RegistryType>(stored);
        return RegistryRead::TooLarge;
    }
    if (status != ERROR_SUCCESS)
        return RegistryRead::Missing;
    type = static_cast<RegistryType>(stored);
    if (got > size)
        return RegistryRead::TooLarge;
    if (got > 0)
        std::memcpy(buffer, bytes.data(), got);
    size = got;
    return RegistryRead::Done;
}

bool WriteRegistryValue(RegistryHandle key, const char* name, RegistryType type, const void* data, std::uint32_t size) {
    return RegSetValueExA(ToKey(key), name, 0, static_cast<DWORD>(type), static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool WriteRegistryUnicodeText(RegistryHandle key, const char* name, const std::string& text) {
    const std::wstring wide = Utf8ToWide(text);
    const std::wstring wideName = Utf8ToWide(name ? name : "");
    // The terminator is counted, as REG_SZ data should include it: "abc" is (3 + 1) * 2 = 8 bytes.
    const DWORD size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(ToKey(key), wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), size) ==
           ERROR_SUCCESS;
}

bool ReadRegistryUnicodeText(RegistryHandle key, const char* name, std::size_t limit, std::string& text) {
    const std::wstring wideName = Utf8ToWide(name ? name : "");
    // A UTF-8 character of three bytes is one UTF-16 unit, one of four bytes two: limit units always hold it.
    std::vector<wchar_t> wide(limit + 2, L'\0');
    // One unit is held back for the terminator set below. With limit 10 the buffer has 12 units
    // and 11 are offered, 22 bytes: ten units of text and their stored null.
    DWORD size = static_cast<DWORD>((wide.size() - 1) * sizeof(wchar_t));
    DWORD type = REG_NONE;
    if (RegQueryValueExW(ToKey(key), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(wide.data()), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Registry text may be stored without a terminator, so one is put right after the data: 6
    // bytes of "abc" set wide[3].
    wide[std::min<std::size_t>(size / sizeof(wchar_t), wide.size() - 1)] = L'\0';
    const std::string read = WideToUtf8(wide.data());
    // Fitting the buffer is not enough, as the limit counts UTF-8 bytes: ten units of two-byte
    // characters fit a limit of 10 but make 20 bytes.
    if (read.size() > limit)
        return false;
    text = read;
    return true;
}

bool DeleteRegistryValue(RegistryHandle key, const char* name) {
    return RegDeleteValueA(ToKey(key), name) == ERROR_SUCCESS;
}

// Works depth first, because RegDeleteKeyA refuses a key that still has subkeys; the values go
// with their key.
bool DeleteRegistryTree(RegistryHandle root, const char* subkey) {
    RegistryHandle key = OpenRegistryKey(root, subkey, kKeyAllAccess, false);
    if (key == kNoRegistryKey)
        return false;
    // Always take the first child: each pass deletes it, so the enumeration index never moves.
    std::array<char, 256> child{};
    DWORD length = static_cast<DWORD>(child.size());
    while (RegEnumKeyExA(ToKey(key), 0, child.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        // A child that cannot be deleted would come back at index 0 forever, so the loop ends here
        // and the final delete then fails.
        if (!DeleteRegistryTree(key, child.data()))
            break;
        // The call left the name's length here, without its terminator; after "ab" a capacity of 2
        // would be too small for the next name.
        length = static_cast<DWORD>(child.size());
    }
    CloseRegistryKey(key);
    return RegDeleteKeyA(ToKey(root), subkey) == ERROR_SUCCESS;
}

}  // namespace platform
