// Folder listing with FindFirstFileExW.
#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/file_handle.h"
#include "platform/system_text.h"

namespace platform {

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string& error) {
    entries.clear();
    std::wstring pattern = Utf8ToWide(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    // Only the long names: the short 8.3 names would make "*.jpe" find "photo.jpeg".
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder without a single entry (a drive's root) is still a folder.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        error = LastErrorText();
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(
            {WideToUtf8(name), is_folder, !is_folder && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0});
    } while (FindNextFileW(search, &found));
    const DWORD failure = GetLastError();
    FindClose(search);
    if (failure != ERROR_NO_MORE_FILES) {
        SetLastError(failure);
        error = LastErrorText();
        return false;
    }
    return true;
}

}  // namespace platform
