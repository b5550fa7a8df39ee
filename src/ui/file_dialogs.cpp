// The file dialogs: OPENFILENAMEW with the program's filters and a buffer for any path the system gives.
#include "ui/file_dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/system_text.h"

namespace {

// The file dialogs' filters: pairs of texts, each ended by a zero, the list ended by another.
// Every photo the window opens comes first; JPEG alone stays as a choice of its own.
constexpr wchar_t kOpenFilter[] =
    L"Photos (*.jpg; *.jpeg; *.jpe; *.jfif; *.png; *.heic; *.heif; *.hif)\0"
    L"*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.heic;*.heif;*.hif\0"
    L"Jpeg Files (*.jpg; *.jpeg; *.jpe; *.jfif)\0*.jpg;*.jpeg;*.jpe;*.jfif\0All Files\0*.*\0";
constexpr wchar_t kSaveFilter[] = L"PalmPilot Files (*.prc)\0*.prc\0All Files\0*.*\0";

bool AskFilePath(HWND owner,
                 const wchar_t* filter,
                 const wchar_t* extension,
                 const std::string& folder,
                 const std::string& proposed,
                 DWORD flags,
                 bool save,
                 std::string& path) {
    // Room for any path the system gives; LoadPicture and the writers refuse what is too long for them.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring name = platform::Utf8ToWide(proposed);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), file.size() - 1)),
              file.begin());
    const std::wstring start = platform::Utf8ToWide(folder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrDefExt = extension;
    dialog.Flags = flags | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen)
        return false;
    path = platform::WideToUtf8(file.data());
    return true;
}

}  // namespace

bool AskOpenFilePath(HWND owner, const std::string& folder, std::string& path) {
    // An empty name box: a proposed name there would only have to be deleted before typing.
    return AskFilePath(owner, kOpenFilter, L"jpg", folder, std::string(), OFN_FILEMUSTEXIST, false, path);
}

bool AskSaveFilePath(HWND owner, const std::string& folder, const std::string& proposed, std::string& path) {
    return AskFilePath(owner, kSaveFilter, L"prc", folder, proposed, OFN_OVERWRITEPROMPT, true, path);
}

std::string PicturesFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return {};
    return platform::WideToUtf8(folder);
}
