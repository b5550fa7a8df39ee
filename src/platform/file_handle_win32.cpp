// Win32 files behind the platform file handle: CreateFileA with no sharing.
#include "platform/file_handle.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

HANDLE ToHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

}  // namespace

FileHandle OpenExistingFile(const char* path, FileAccess access) {
    DWORD rights = access == FileAccess::Read    ? GENERIC_READ
                   : access == FileAccess::Write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
    return FromHandle(CreateFileA(path, rights, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle OpenRegularFileForReading(const char* path, FileRefusal& refusal) {
    refusal = FileRefusal::None;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kNoFile;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = FileRefusal::Folder;
        return kNoFile;
    }
    // Opening a pipe or a device does not wait; what it gave is looked at before anything is read.
    const HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kNoFile;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        refusal = FileRefusal::NotRegular;
        return kNoFile;
    }
    return FromHandle(file);
}

FileHandle CreateFileForWriting(const char* path) {
    return FromHandle(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool ReadFromFile(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) {
    DWORD n = 0;
    BOOL ok = ReadFile(ToHandle(file), buffer, count, &n, nullptr);
    got = n;
    return ok != FALSE;
}

bool WriteToFile(FileHandle file, const void* buffer, std::uint32_t count) {
    DWORD n = 0;
    if (!WriteFile(ToHandle(file), buffer, count, &n, nullptr))
        return false;
    if (n != count) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool SeekFile(FileHandle file, std::uint32_t offset) {
    return SetFilePointer(ToHandle(file), static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset;
}

bool GetFileSize(FileHandle file, std::uint64_t& size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(ToHandle(file), &value))
        return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

void CloseFile(FileHandle file) {
    if (file != kNoFile)
        CloseHandle(ToHandle(file));
}

bool FileExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FileIdentity(const char* path) {
    // Attributes only: no sharing is asked for, so a file open elsewhere is still known by its number.
    const HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information{};
        const BOOL known = GetFileInformationByHandle(file, &information);
        CloseHandle(file);
        if (known)
            return "file " + std::to_string(information.dwVolumeSerialNumber) + " " +
                   std::to_string(information.nFileIndexHigh) + " " + std::to_string(information.nFileIndexLow);
    }
    // Not there yet: the full path name, one separator and one case for every spelling of it.
    char full[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    std::string name = length > 0 && length < sizeof full ? std::string(full, length) : std::string(path);
    for (char& c : name)
        c = c == '/' ? '\\' : c;
    if (!name.empty()) {
        std::string upper(name.size(), '\0');
        if (LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()), &upper[0],
                         static_cast<int>(upper.size())) == static_cast<int>(name.size()))
            name = upper;
    }
    return "name " + name;
}

bool DeleteFileAt(const char* path) {
    return DeleteFileA(path) != FALSE;
}

bool CreateFolder(const char* path) {
    return CreateDirectoryA(path, nullptr) != FALSE;
}

bool CopyFileReplacing(const char* from, const char* to) {
    return CopyFileA(from, to, FALSE) != FALSE;
}

bool MoveFileReplacing(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

std::string TemporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return {};
    std::string text(folder, length);
    if (text.back() != '\\')
        text += '\\';
    return text;
}

std::string LastErrorText() {
    DWORD code = GetLastError();
    char text[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        text[--n] = '\0';
    if (n == 0)
        return "system error " + std::to_string(code);
    return text;
}

}  // namespace platform
