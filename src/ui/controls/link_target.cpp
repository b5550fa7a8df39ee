// The shell, then the page association read through the registry store, and the failure texts by result.
#include "ui/controls/link_target.h"

#include <cstdio>

namespace link_target {
namespace {

// A file type's name or an open command longer than this is not taken.
constexpr std::uint32_t kMaxValueLength = 1024;
// KEY_QUERY_VALUE: the association is only read.
constexpr std::uint32_t kQueryValue = 0x0001;

// The results of ShellExecute and WinExec that have a text of their own.
enum OpenError : int {
    kOutOfResources = 0,
    kFileNotFound = 2,      // ERROR_FILE_NOT_FOUND
    kPathNotFound = 3,      // ERROR_PATH_NOT_FOUND
    kAccessDenied = 5,      // SE_ERR_ACCESSDENIED
    kOutOfMemory = 8,       // SE_ERR_OOM
    kBadFormat = 11,        // ERROR_BAD_FORMAT
    kShare = 26,            // SE_ERR_SHARE
    kAssocIncomplete = 27,  // SE_ERR_ASSOCINCOMPLETE
    kDdeTimeout = 28,       // SE_ERR_DDETIMEOUT
    kDdeFail = 29,          // SE_ERR_DDEFAIL
    kDdeBusy = 30,          // SE_ERR_DDEBUSY
    kNoAssoc = 31,          // SE_ERR_NOASSOC
    kDllNotFound = 32,      // SE_ERR_DLLNOTFOUND
};

}  // namespace

int OpenLinkTarget(const std::string& target, int show, Launcher& launcher) {
    const int shellResult = launcher.Shell(target, show);
    if (shellResult > 32)
        return shellResult;
    // The shell could not do it: the program registered for web pages gets the target on its command line.
    const std::optional<std::string> pageType = QueryDefaultValue(platform::RegistryRoot::ClassesRoot, ".htm");
    if (!pageType || pageType->empty())
        return shellResult;
    const std::optional<std::string> command =
        QueryDefaultValue(platform::RegistryRoot::ClassesRoot, *pageType + "\\shell\\open\\command");
    if (!command)
        return shellResult;
    return launcher.RunCommand(AssociationCommandLine(*command, target), show);
}

std::string AssociationCommandLine(const std::string& command, const std::string& target) {
    std::string::size_type cut = command.find("\"%1\"");
    if (cut == std::string::npos)
        cut = command.find("%1");
    return command.substr(0, cut) + " " + target;
}

std::string OpenErrorText(int code) {
    switch (code) {
        case kOutOfResources:
            return "The operating system is out\nof memory or resources.";
        case kFileNotFound:
            return "The specified file was not found.";
        case kPathNotFound:
            return "The specified path was not found.";
        case kAccessDenied:
            return "The operating system denied\naccess to the specified file.";
        case kOutOfMemory:
            return "There was not enough memory to complete the operation.";
        case kBadFormat:
            return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        case kShare:
            return "A sharing violation occurred. ";
        case kAssocIncomplete:
            return "The filename association is\nincomplete or invalid.";
        case kDdeTimeout:
            return "The DDE transaction could not\nbe completed because the request timed out.";
        case kDdeFail:
            return "The DDE transaction failed.";
        case kDdeBusy:
            return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        case kNoAssoc:
            return "There is no application associated\nwith the given filename extension.";
        case kDllNotFound:
            return "The specified dynamic-link library was not found.";
        default:
            break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Unknown Error (%d) occurred.", code);
    return text;
}

std::optional<std::string> QueryDefaultValue(platform::RegistryRoot root, const std::string& subkey) {
    const platform::RegistryHandle key =
        platform::OpenRegistryKey(platform::GetRegistryRoot(root), subkey.c_str(), kQueryValue, false);
    if (key == platform::kNoRegistryKey)
        return std::nullopt;
    // Room for the longest text and its terminator, and one byte more for a terminator the stored value lacks.
    char value[kMaxValueLength + 2] = {};
    std::uint32_t size = kMaxValueLength + 1;
    platform::RegistryType type{};
    const platform::RegistryRead read = platform::ReadRegistryValue(key, nullptr, value, size, type);
    platform::CloseRegistryKey(key);
    if (read != platform::RegistryRead::Done)
        return std::nullopt;
    if (type != platform::RegistryType::String && type != platform::RegistryType::ExpandString)
        return std::nullopt;
    value[size] = '\0';
    std::string text(value);
    if (text.size() > kMaxValueLength)
        return std::nullopt;
    return text;
}

}  // namespace link_target
