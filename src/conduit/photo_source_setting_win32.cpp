// The settings value is outside input: read into a bounded buffer, its type checked, its text terminated here.
#include "conduit/photo_source_setting.h"

#include <windows.h>

#include <array>
#include <vector>

#include "conduit/bounded_download.h"
#include "conduit/conduit_owners.h"
#include "conduit/photo_source.h"

namespace conduit {
namespace {

constexpr std::int32_t kCopyFailed = 1;

// Copies the open source into the open target, at most bytes of it; false past the bound or on an error.
bool CopyContents(HANDLE source, HANDLE target, std::uint32_t bytes) {
    std::array<char, 16384> chunk{};
    std::uint64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        total += got;
        if (total > bytes)
            return false;
        DWORD put = 0;
        if (!WriteFile(target, chunk.data(), got, &put, nullptr) || put != got)
            return false;
    }
}

}  // namespace

bool ReadPhotoSourceSetting(std::string& source) {
    source.clear();
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return true;
    const RegistryKey key(raw);
    // One byte more than the longest text, for its terminating zero.
    std::array<char, kLongestPhotoSource + 1> text{};
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(text.size());
    const LONG status =
        RegQueryValueExA(key.get(), kPhotoSourceValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS || type != REG_SZ || size > text.size())
        return false;
    // A stored text need not carry its zero; one that fills the buffer without one is too long.
    std::size_t length = 0;
    while (length < size && text[length] != '\0')
        ++length;
    if (length > kLongestPhotoSource)
        return false;
    source.assign(text.data(), length);
    return true;
}

bool WritePhotoSourceSetting(const std::string& source) {
    HKEY raw = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &raw, nullptr) != ERROR_SUCCESS)
        return false;
    const RegistryKey key(raw);
    if (source.empty()) {
        const LONG status = RegDeleteValueA(key.get(), kPhotoSourceValue);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return RegSetValueExA(key.get(), kPhotoSourceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                          static_cast<DWORD>(source.size() + 1)) == ERROR_SUCCESS;
}

std::int32_t CopyFileBounded(const char* path, std::uint32_t bytes, std::string& local) {
    KernelHandle source(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.get() || GetFileType(source.get()) != FILE_TYPE_DISK)
        return kCopyFailed;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(source.get(), &size) || size.QuadPart > bytes)
        return kCopyFailed;

    const std::string target = NewTemporaryFile();
    if (target.empty())
        return kCopyFailed;
    KernelHandle copy(
        CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool copied = copy.get() && CopyContents(source.get(), copy.get(), bytes);
    if (!copy.Close() || !copied) {
        DeleteFileA(target.c_str());
        return kCopyFailed;
    }
    local = target;
    return 0;
}

}  // namespace conduit
