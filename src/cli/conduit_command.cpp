// The conduit options of tavirel-convert: CConduitInstaller's outcomes in words for a console.
#include "cli/conduit_command.h"

#include <array>
#include <string>

#include "conduit_setup/conduit_installer.h"
#include "conduit_setup/hotsync_manager_restart.h"

namespace {

// Shared by the check before installing, the installation itself and the removal, since each can
// find that the library does not load.
constexpr const char* kNoConduitManager =
    "no Conduit Manager: CondMgr.dll cannot be loaded from the desktop sync software's Core folder (is Palm Desktop "
    "installed?)";
constexpr const char* kOldConduitManager = "the Conduit Manager is too old: version 2.0 or later is required";

// The folder is wanted only for the wording of messages, so a failed GetCorePath is no error here:
// the plain words "the Core folder" stand in for the path.
std::string CoreFolder(const CConduitInstaller& installer) {
    std::array<char, 260> core{};
    return installer.GetCorePath(core.data(), core.size()) ? std::string(core.data()) : std::string("the Core folder");
}

// After a change the HotSync Manager must read the registrations again.
std::string RestartNote() {
    // This does the restart as well as describing it, so call it only on the paths that end in
    // success. The text starts with "; " because callers append it to an unfinished sentence, and
    // it is empty when no manager is running.
    if (!IsHotSyncManagerRunning())
        return {};
    return RestartHotSyncManager()
               ? "; the HotSync Manager was restarted"
               : "; restart the HotSync Manager yourself (its \"HotSyncPath\" is not in the registry)";
}

// Returns exit code 1 so that a case can print its reason and leave in one statement.
int Fail(std::ostream& err, const std::string& reason) {
    err << "tavirel-convert: " << reason << '\n';
    return 1;
}

// Works in two stages: CheckConduitManager turns away a missing or too old library before
// InstallConduit is called, then the outcome of InstallConduit picks the message and the exit
// code.
int Install(const CConduitInstaller& installer, std::ostream& out, std::ostream& err) {
    switch (installer.CheckConduitManager()) {
        case ConduitManagerCheck::NoLibrary:
            return Fail(err, kNoConduitManager);
        case ConduitManagerCheck::NoVersionEntry:
            return Fail(err, "the Conduit Manager has no CmGetLibVersion: version 2.0 or later is required");
        case ConduitManagerCheck::OldVersion:
            return Fail(err, kOldConduitManager);
        // An existing registration does not stop here: InstallConduit still runs, and its
        // AlreadyRegistered outcome gets its own message below.
        case ConduitManagerCheck::Registered:
        case ConduitManagerCheck::NotRegistered:
            break;
    }
    const InstallResult result = installer.InstallConduit();
    // A suffix for the failure messages that speak of the registration's state; it is empty unless
    // the installer reports that the entry point for undoing was missing.
    const std::string undo = result.undoEntryPointMissing
                                 ? " (and the registration could not be undone: no CmRemoveConduitByCreatorID)"
                                 : "";
    switch (result.outcome) {
        case InstallOutcome::NoLibrary:
            return Fail(err, kNoConduitManager);
        case InstallOutcome::MissingEntryPoint:
            return Fail(err,
                        "the Conduit Manager lacks entry points the installation needs (version 2.0 or later "
                        "is required); nothing was registered" +
                            undo);
        case InstallOutcome::InstallRefused:
            return Fail(err, "the Conduit Manager refused to register the photo-of-the-day conduit");
        case InstallOutcome::SetStepFailed:
            return Fail(err,
                        "the Conduit Manager could not record the conduit's settings; the registration was "
                        "removed again" +
                            undo);
        case InstallOutcome::LibraryNotWritten:
            return Fail(err, std::string(kConduitLibraryFile) + " could not be written into " + CoreFolder(installer) +
                                 "; the registration was removed again" + undo);
        // Counts as success with exit code 0, and a running HotSync Manager is restarted here too.
        case InstallOutcome::AlreadyRegistered:
            out << "tavirel-convert: the photo-of-the-day conduit was registered already; " << kConduitLibraryFile
                << " was left as it was" << RestartNote() << '\n';
            return 0;
        case InstallOutcome::Installed:
            out << "tavirel-convert: the photo-of-the-day conduit is registered and " << kConduitLibraryFile
                << " is written into " << CoreFolder(installer) << RestartNote() << '\n';
            return 0;
    }
    // Reached only by an outcome that no case names; it ends as a failure, though without a
    // message.
    return 1;
}

// There is no version check first, unlike Install: RemoveConduit's own outcome tells whether the
// library or its entry point is missing. Only the registration goes, and the success message says
// that the library file stays.
int Remove(const CConduitInstaller& installer, std::ostream& out, std::ostream& err) {
    switch (installer.RemoveConduit()) {
        case RemoveOutcome::NoLibrary:
            return Fail(err, kNoConduitManager);
        case RemoveOutcome::MissingEntryPoint:
            return Fail(err,
                        "the Conduit Manager has no CmRemoveConduitByCreatorID (version 2.0 or later is "
                        "required); the registration stays");
        case RemoveOutcome::Removed:
            out << "tavirel-convert: the photo-of-the-day conduit's registration is removed; " << kConduitLibraryFile
                << " stays in " << CoreFolder(installer) << RestartNote() << '\n';
            return 0;
    }
    return 1;
}

}  // namespace

int RunConduitAction(ConduitAction action, std::ostream& out, std::ostream& err) {
    const CConduitInstaller installer;
    if (action == ConduitAction::Install)
        return Install(installer, out, err);
    if (action == ConduitAction::Remove)
        return Remove(installer, out, err);
    // ConduitAction::None changes nothing, prints nothing and counts as success.
    return 0;
}
