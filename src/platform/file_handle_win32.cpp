// Win32 files behind the platform file handle: CreateFileW with no sharing, paths given in UTF-8.
#include "platform/file_handle.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/replacing_write.h"
#include "platform/system_text.h"

namespace platform {
namespace {

// Turns each UTF-8 path into wide text through Wide, where a null path counts as an empty one, and
// calls the wide Win32 functions. ToHandle and FromHandle carry handles between HANDLE and the
// FileHandle number. The opens that give a handle to the caller use share mode 0, so other opens
// for reading or writing fail until CloseFile. Causes of failure stay in the thread's last error,
// which LastErrorText puts into words and which the next system call may overwrite.
std::wstring Wide(const char* path) {
    return Utf8ToWide(path ? path : "");
}

HANDLE ToHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// The one place where Win32's mark for a failed open becomes kNoFile, so callers need to test for
// kNoFile alone.
FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// True for a path the system hands to a device whatever folder it names: \\.\ paths, and the reserved names
// (NUL, CON, ...), with or without an extension as older systems take them.
bool IsDevicePath(const std::wstring& path) {
    if (path.rfind(L"\\\\.\\", 0) == 0)
        return true;
    const std::size_t start = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(start == std::wstring::npos ? 0 : start + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (wchar_t& c : name)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" || name == L"CONOUT$")
        return true;
    return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// True when the two paths are one spelling of the same full path (in any case).
bool SamePath(const std::wstring& full, const std::wstring& given) {
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return false;
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, full.data(), static_cast<int>(full.size()), buffer.data(),
                          static_cast<int>(length)) == CSTR_EQUAL;
}

// The final path of an open file as a path the other calls take: "\\?\C:\..." without its prefix.
std::wstring FinalPath(HANDLE file) {
    // Windows Vista and later; on older systems the caller writes through the reparse point instead.
    using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    const auto final_path = reinterpret_cast<FinalPathFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (final_path == nullptr)
        return {};
    constexpr DWORD kNormalizedDosName = 0;  // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = final_path(file, buffer.data(), static_cast<DWORD>(buffer.size()), kNormalizedDosName);
    if (length == 0 || length >= buffer.size())
        return {};
    std::wstring path(buffer.data(), length);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path;
}

}  // namespace

FileHandle OpenExistingFile(const char* path, FileAccess access) {
    DWORD rights = access == FileAccess::Read    ? GENERIC_READ
                   : access == FileAccess::Write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
    return FromHandle(
        CreateFileW(Wide(path).c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle OpenRegularFileForReading(const char* path, FileRefusal& refusal) {
    refusal = FileRefusal::None;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // refusal stays None here, which sends the caller to LastErrorText for the reason.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kNoFile;
    // Folders are sorted out before the open, because CreateFileW without
    // FILE_FLAG_BACKUP_SEMANTICS fails on them and the caller would see a plain system error
    // instead of Folder.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refusal = FileRefusal::Folder;
        return kNoFile;
    }
    // Opening a pipe or a device does not wait; what it gave is looked at before anything is read.
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // CREATE_ALWAYS empties an existing file at once, before anything is written.
    return FromHandle(
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool ReadFromFile(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) {
    DWORD n = 0;
    // At the end of a file ReadFile succeeds with n at 0, so the end shows as true with got 0, not
    // as an error.
    BOOL ok = ReadFile(ToHandle(file), buffer, count, &n, nullptr);
    got = n;
    return ok != FALSE;
}

bool WriteToFile(FileHandle file, const void* buffer, std::uint32_t count) {
    DWORD n = 0;
    if (!WriteFile(ToHandle(file), buffer, count, &n, nullptr))
        return false;
    // A short write that succeeded sets no error, so one is set here for LastErrorText to report.
    if (n != count) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool SeekFile(FileHandle file, std::uint32_t offset) {
    // SetFilePointer returns the new position, so comparing it with offset also catches a failed
    // move.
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
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const char* path) {
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too; without the first test a
    // missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An existing file is opened and known by volume and file index; FILE_FLAG_BACKUP_SEMANTICS is
// what lets the same open work on a folder. When the open or the query fails, the key is made from
// the path's text instead.
std::string FileIdentity(const char* path) {
    // Attributes only: no sharing is asked for, so a file open elsewhere is still known by its number.
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    const std::wstring wide = Wide(path);
    // 32768 wide characters hold the longest path Windows takes, with its terminator.
    std::vector<wchar_t> full(32768, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success length leaves out the terminator; when the buffer is too small it is the size
    // needed, which the second test catches. In either failure the path as given is used.
    std::wstring name = length > 0 && length < full.size() ? std::wstring(full.data(), length) : wide;
    for (wchar_t& c : name)
        c = c == L'/' ? L'\\' : c;
    // LCMapStringW refuses an empty source, so an empty name skips the change of case.
    if (!name.empty()) {
        std::wstring upper(name.size(), L'\0');
        // The invariant locale makes the key the same under any user's language settings.
        // "c:/Data/a.txt" ends as "name C:\DATA\A.TXT".
        if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()), &upper[0],
                         static_cast<int>(upper.size())) == static_cast<int>(name.size()))
            name = upper;
    }
    return "name " + WideToUtf8(name);
}

bool DeleteFileAt(const char* path) {
    return DeleteFileW(Wide(path).c_str()) != FALSE;
}

bool CreateFolder(const char* path) {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != FALSE;
}

bool CopyFileReplacing(const char* from, const char* to) {
    // FALSE is the answer to "fail if the target exists", so an existing target is overwritten.
    return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != FALSE;
}

bool MoveFileReplacing(const char* from, const char* to) {
    // MOVEFILE_COPY_ALLOWED is not given, so a move of a file to another volume fails instead of
    // turning into a copy and a delete.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

WriteTarget ResolveWriteTarget(const std::string& path) {
    const std::wstring wide = Wide(path.c_str());
    if (IsDevicePath(wide))
        return {path, WriteTargetKind::Stream};
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {path, WriteTargetKind::Nothing};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {path, WriteTargetKind::Folder};
    const bool reparse_point = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A symbolic link: opened through to what it names. One whose target is missing or cannot be told is written
    // straight through, so that the system makes the target or says why; never renamed over. A file that the
    // system does not call a reparse point is looked at the same way, since some systems (Wine's links to the
    // host's symbolic links) follow links without saying so; where it is where it was named, it is written there.
    const HANDLE file =
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {path, reparse_point ? WriteTargetKind::Stream : WriteTargetKind::File};
    WriteTarget target{path, reparse_point ? WriteTargetKind::Stream : WriteTargetKind::File};
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information)) {
        const std::wstring final_path = FinalPath(file);
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            target.kind = WriteTargetKind::Folder;
        else if (!final_path.empty() && (reparse_point || !SamePath(final_path, wide)))
            target = {WideToUtf8(final_path), WriteTargetKind::File};
    }
    CloseHandle(file);
    return target;
}

std::string TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A length above MAX_PATH is the size the call would have needed; folder then holds no usable
    // path.
    if (length == 0 || length > MAX_PATH)
        return {};
    std::string text = WideToUtf8(std::wstring(folder, length));
    if (text.back() != '\\')
        text += '\\';
    return text;
}

std::string LastErrorText() {
    // The code is taken first, before another call can replace it.
    DWORD code = GetLastError();
    wchar_t text[512] = {};
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments
    // are passed to fill them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512,
                             nullptr);
    // System messages end with a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' || text[n - 1] == L'.'))
        text[--n] = L'\0';
    if (n == 0)
        return "system error " + std::to_string(code);
    return WideToUtf8(text);
}

}  // namespace platform
