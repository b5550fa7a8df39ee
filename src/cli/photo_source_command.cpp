// The photo source as the conduit will read it: in the ANSI code page, within the conduit's bounds, and a folder as
// a full path, since the HotSync Manager that loads the conduit does not run in this program's working folder.
#include "cli/photo_source_command.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cli/conduit_command.h"
#include "conduit/photo_source.h"
#include "conduit_setup/conduit_installer.h"
#include "platform/system_text.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"

namespace {

// The text in the ANSI code page; false when a character has no place in it (no best-fit stand-ins: a folder
// name with a stand-in letter would be another folder).
bool Ansi(const std::wstring& wide, std::string& ansi) {
    if (wide.empty()) {
        ansi.clear();
        return true;
    }
    BOOL defaulted = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &defaulted);
    if (length <= 0 || defaulted)
        return false;
    ansi.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(), length,
                        nullptr, &defaulted);
    return !defaulted;
}

// An http(s) address the conduit can download from: a host after the scheme, no blanks or control characters.
bool CheckAddress(const std::string& source, std::string& error) {
    const std::size_t host = source.find("://") + 3;
    if (host >= source.size() || source[host] == '/') {
        error = "the address \"" + source + "\" names no server";
        return false;
    }
    for (const char c : source) {
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) {
            error = "the address \"" + source + "\" holds a blank or a character outside ASCII; write it encoded (%20)";
            return false;
        }
    }
    if (source.size() > conduit::kLongestPhotoSource) {
        error = "the address is longer than the conduit reads (" + std::to_string(conduit::kLongestPhotoSource) +
                " characters)";
        return false;
    }
    return true;
}

// The folder's full path in the ANSI code page; false with the reason when it is not an existing folder or the
// conduit could not reach its files.
bool FolderForConduit(const std::string& source, std::string& stored, std::string& error) {
    const std::string refused = "\"" + source + "\" is neither an existing folder nor an http:// or https:// address";
    const std::wstring wide = platform::Utf8ToWide(source);
    if (wide.empty()) {
        error = refused;
        return false;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        error = refused;
        return false;
    }
    std::vector<wchar_t> full(needed + 1);
    const DWORD got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    const DWORD attributes = got == 0 || got >= full.size() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = refused;
        return false;
    }
    if (!Ansi(std::wstring(full.data(), got), stored)) {
        error = "the folder \"" + source +
                "\" has a character that the ANSI code page, in which the conduit reads its settings, cannot hold";
        return false;
    }
    // The conduit's own rule: its photo_sc\DIZA_04.PRC must stay within the ANSI calls' paths.
    if (conduit::LocatePhoto(stored, false).kind != conduit::PhotoSourceKind::Folder) {
        error = "the folder's path is too long for the conduit: its photo_sc\\DIZA_04.PRC would pass " +
                std::to_string(conduit::kLongestLocalPath) + " characters";
        return false;
    }
    return true;
}

}  // namespace

int RunPhotoSource(const std::string& source, bool install, std::ostream& out, std::ostream& err) {
    std::string stored;
    std::string error;
    const bool web = conduit::IsWebAddress(source);
    if (web ? !CheckAddress(source, error) : !source.empty() && !FolderForConduit(source, stored, error)) {
        err << "tavirel-convert: --photo-source: " << error << "; nothing was stored\n";
        return 2;
    }
    if (web)
        stored = source;

    if (install) {
        if (const int code = RunConduitAction(ConduitAction::Install, out, err); code != 0)
            return code;
    }
    CRegistryKey key(kCurrentUser, kConduitSettingsKeyPath, true);
    if (!key.IsOpen()) {
        err << "tavirel-convert: --photo-source: the conduit's settings key cannot be opened\n";
        return 1;
    }
    if (stored.empty()) {
        key.DeleteValue(kPhotoSourceValue);
        out << "tavirel-convert: the conduit's photo source is cleared; it uses its built-in addresses\n";
        return 0;
    }
    if (key.WriteString(stored.c_str(), kPhotoSourceValue) != 0) {
        err << "tavirel-convert: --photo-source: the conduit's photo source cannot be written into the registry\n";
        return 1;
    }
    // The stored folder is in the ANSI code page; the console hears the text it was given.
    out << "tavirel-convert: the conduit takes the photo of the day from " << (web ? source : "the folder " + source)
        << '\n';
    // Stored for a conduit that is not there, the source does nothing until it is registered.
    if (!install && CConduitInstaller().CheckConduitManager() != ConduitManagerCheck::Registered)
        out << "tavirel-convert: the photo-of-the-day conduit is not registered yet: the source takes effect once "
               "tavirel-convert.exe --install-conduit registers it\n";
    return 0;
}
