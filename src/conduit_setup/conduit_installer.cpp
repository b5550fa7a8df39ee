// The Conduit Manager through its entry points: its place in the Core folder, the registration and its removal.
#include "conduit_setup/conduit_installer.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/file_handle.h"
#include "platform/replacing_write.h"
#include "platform/system_text.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"

namespace {

// The Conduit Manager's entry points, all WINAPI and answering a 32-bit number.
using GetLibVersionFn = long(WINAPI*)();
using GetConduitByCreatorFn = long(WINAPI*)(const char* creator, void** conduit);
using InstallCreatorFn = long(WINAPI*)(const char* creator, int type);
using SetCreatorTextFn = long(WINAPI*)(const char* creator, const char* text);
using SetCreatorPriorityFn = long(WINAPI*)(const char* creator, int priority);
using RemoveConduitByCreatorIdFn = long(WINAPI*)(const char* creator);

using PathBuffer = std::array<char, MAX_PATH>;

// Copies text into out when it fits with its terminating zero; out is left alone otherwise.
bool CopyFitting(const char* text, char* out, std::size_t capacity) {
    const std::size_t size = std::strlen(text) + 1;
    if (out == nullptr || size > capacity)
        return false;
    std::memcpy(out, text, size);
    return true;
}

// Appends tail to the text in path when the whole stays within the buffer.
bool AppendFitting(PathBuffer& path, const char* tail) {
    const std::size_t length = std::strlen(path.data());
    return CopyFitting(tail, path.data() + length, path.size() - length);
}

// Runs CmRemoveConduitByCreatorID; false when the library has no such entry point.
bool RunRemoval(const platform::ScopedModule& conduitManager) {
    const auto remove = conduitManager.Find<RemoveConduitByCreatorIdFn>("CmRemoveConduitByCreatorID");
    if (remove == nullptr)
        return false;
    remove(kConduitCreator);
    return true;
}

}  // namespace

bool CConduitInstaller::GetCorePath(char* out, std::size_t capacity) const {
    CRegistryKey core(kCurrentUser, kPilotCoreKeyPath, false);
    PathBuffer path{};
    if (!core.IsOpen() || core.ReadText(path.data(), static_cast<std::uint32_t>(path.size()), "path") != 0)
        return false;
    // An empty value would put the Conduit Manager at the root of the current drive.
    const std::size_t length = std::strlen(path.data());
    if (length == 0)
        return false;
    if (path[length - 1] != '\\' && !AppendFitting(path, "\\"))
        return false;
    return CopyFitting(path.data(), out, capacity);
}

bool CConduitInstaller::GetConduitManagerPath(char* out, std::size_t capacity) const {
    PathBuffer path{};
    return GetCorePath(path.data(), path.size()) && AppendFitting(path, kConduitManagerFile) &&
           CopyFitting(path.data(), out, capacity);
}

platform::ScopedModule CConduitInstaller::LoadConduitManager() const {
    PathBuffer path{};
    if (!GetConduitManagerPath(path.data(), path.size()))
        return platform::ScopedModule();
    return platform::ScopedModule(LoadLibraryW(platform::Utf8ToWide(path.data()).c_str()));
}

bool CConduitInstaller::ExtractConduitLibrary() const {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kConduitResourceNumber), kConduitResourceType);
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    const DWORD size = SizeofResource(nullptr, found);
    if (bytes == nullptr || size == 0)
        return false;

    PathBuffer path{};
    if (!GetCorePath(path.data(), path.size()) || !AppendFitting(path, kConduitLibraryFile))
        return false;
    // The file is written beside as <name>.tmp first; that path must fit as well.
    PathBuffer temporary = path;
    if (!AppendFitting(temporary, ".tmp"))
        return false;

    const auto write = [bytes, size](const char* target, std::string& error) {
        platform::ScopedFile file(platform::CreateFileForWriting(target));
        if (!file.IsOpen() || !platform::WriteToFile(file.Get(), bytes, size)) {
            error = "Cannot write \"" + std::string(target) + "\": " + platform::LastErrorText();
            return false;
        }
        return true;
    };
    std::string error;
    return platform::WriteReplacing(path.data(), write, error);
}

bool CConduitInstaller::IsConduitInstalled(const platform::ScopedModule& conduitManager) const {
    const auto find = conduitManager.Find<GetConduitByCreatorFn>("CmGetConduitByCreator");
    if (find == nullptr)
        return false;
    void* conduit = nullptr;
    find(kConduitCreator, &conduit);
    return conduit != nullptr;
}

ConduitManagerCheck CConduitInstaller::CheckConduitManager() const {
    const platform::ScopedModule conduitManager = LoadConduitManager();
    if (!conduitManager.IsLoaded())
        return ConduitManagerCheck::NoLibrary;
    const auto version = conduitManager.Find<GetLibVersionFn>("CmGetLibVersion");
    if (version == nullptr)
        return ConduitManagerCheck::NoVersionEntry;
    if (static_cast<std::int16_t>(static_cast<std::uint32_t>(version()) & 0xFFFF) < kLowestConduitManagerVersion)
        return ConduitManagerCheck::OldVersion;
    return IsConduitInstalled(conduitManager) ? ConduitManagerCheck::Registered : ConduitManagerCheck::NotRegistered;
}

InstallResult CConduitInstaller::InstallConduit() const {
    InstallResult result;
    const platform::ScopedModule conduitManager = LoadConduitManager();
    if (!conduitManager.IsLoaded())
        return result;

    const auto install = conduitManager.Find<InstallCreatorFn>("CmInstallCreator");
    const auto setName = conduitManager.Find<SetCreatorTextFn>("CmSetCreatorName");
    const auto setDirectory = conduitManager.Find<SetCreatorTextFn>("CmSetCreatorDirectory");
    const auto setFile = conduitManager.Find<SetCreatorTextFn>("CmSetCreatorFile");
    const auto setPriority = conduitManager.Find<SetCreatorPriorityFn>("CmSetCreatorPriority");
    // Undoes whatever part of a registration is there, and notes when even that is not possible.
    const auto fail = [&](InstallOutcome outcome) {
        result.undoEntryPointMissing = !RunRemoval(conduitManager);
        result.outcome = outcome;
        return result;
    };
    if (install == nullptr || setName == nullptr || setDirectory == nullptr || setFile == nullptr ||
        setPriority == nullptr)
        return fail(InstallOutcome::MissingEntryPoint);

    const long installed = install(kConduitCreator, kConduitInstallType);
    if (installed == kCreatorAlreadyRegistered) {
        result.outcome = InstallOutcome::AlreadyRegistered;
        return result;
    }
    if (installed != 0) {
        result.outcome = InstallOutcome::InstallRefused;
        return result;
    }
    if (setName(kConduitCreator, kConduitLibraryFile) != 0 || setDirectory(kConduitCreator, kConduitDirectory) != 0 ||
        setFile(kConduitCreator, kConduitFile) != 0 || setPriority(kConduitCreator, kConduitPriority) != 0)
        return fail(InstallOutcome::SetStepFailed);

    // A registration whose library is missing would make every later Install report success with no file
    // behind it (the Conduit Manager answers "registered already"): it is undone.
    if (!ExtractConduitLibrary())
        return fail(InstallOutcome::LibraryNotWritten);
    result.outcome = InstallOutcome::Installed;
    return result;
}

RemoveOutcome CConduitInstaller::RemoveConduit() const {
    const platform::ScopedModule conduitManager = LoadConduitManager();
    if (!conduitManager.IsLoaded())
        return RemoveOutcome::NoLibrary;
    return RunRemoval(conduitManager) ? RemoveOutcome::Removed : RemoveOutcome::MissingEntryPoint;
}
