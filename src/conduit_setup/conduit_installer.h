// CConduitInstaller: registering the photo-of-the-day conduit with the desktop sync software's Conduit Manager
// (CondMgr.dll in the Core folder) and writing the conduit library there. Nothing here shows anything: every
// operation gives an outcome, and the Information page and tavirel-convert put their own words to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/scoped_win.h"
#include "resources/resource_numbers.h"

// What the conduit is registered as.
inline constexpr char kConduitCreator[] = "Qrth";
// The conduit library's file in the Core folder, also the name it is registered under.
inline constexpr char kConduitLibraryFile[] = "Hesperin.dll";
// The registration's directory and file values.
inline constexpr char kConduitDirectory[] = "Hesperin";
inline constexpr char kConduitFile[] = "Hesperin";
inline constexpr int kConduitPriority = 2;
// The second argument of CmInstallCreator.
inline constexpr int kConduitInstallType = 0;
// The oldest Conduit Manager that can register us: compared with the low 16 bits of CmGetLibVersion's answer,
// read as a signed number.
inline constexpr std::int16_t kLowestConduitManagerVersion = 2;
// CmInstallCreator's answer when the creator is registered already; counts as success.
inline constexpr long kCreatorAlreadyRegistered = -1005;
// The program's own resource holding the conduit library: type "DLL", its number shared with the .rc files.
inline constexpr char kConduitResourceType[] = "DLL";
inline constexpr int kConduitResourceNumber = IDR_CONDUIT_LIBRARY;
inline constexpr char kConduitManagerFile[] = "CondMgr.dll";

// The Information page's check when it starts. The page shows:
enum class ConduitManagerCheck {
    NoLibrary,       // nothing (no CondMgr.dll could be loaded)
    NoVersionEntry,  // message 16 (CmGetLibVersion is missing)
    OldVersion,      // message 15 (version below 2)
    Registered,      // nothing; the conduit is registered
    NotRegistered,   // nothing; the conduit is not registered
};

// How an installation ended. The callers show:
enum class InstallOutcome {
    NoLibrary,          // message 14 (no CondMgr.dll could be loaded)
    MissingEntryPoint,  // message 15 (an install entry point is missing; the removal was run first)
    InstallRefused,     // nothing (CmInstallCreator refused with some other answer; no set step was run)
    SetStepFailed,      // message 17 (a set step failed; the removal was run)
    LibraryNotWritten,  // message 17 (Hesperin.dll could not be written; the removal was run)
    AlreadyRegistered,  // success (registered before; Hesperin.dll was not written)
    Installed,          // success (registered and Hesperin.dll written)
};

struct InstallResult {
    InstallOutcome outcome = InstallOutcome::NoLibrary;
    // The removal run to undo a failed installation found no CmRemoveConduitByCreatorID: the callers show
    // message 15 for that before the outcome's own message.
    bool undoEntryPointMissing = false;
};

// How a removal ended. The callers show:
enum class RemoveOutcome {
    NoLibrary,          // nothing (no CondMgr.dll could be loaded)
    MissingEntryPoint,  // message 15 (CmRemoveConduitByCreatorID is missing)
    Removed,            // success; Hesperin.dll stays in the Core folder
};

// Every operation that loads the Conduit Manager releases it before it returns.
class CConduitInstaller {
  public:
    // The Core key's "Path" into out, ending with "\". False when the key or value is missing or empty, or the
    // path with its "\" does not fit in 260 bytes or in capacity; out is then left alone.
    bool GetCorePath(char* out, std::size_t capacity) const;
    // <Core>\CondMgr.dll into out; false, with out left alone, when the Core path cannot be read or the whole
    // path does not fit in 260 bytes or in capacity.
    bool GetConduitManagerPath(char* out, std::size_t capacity) const;
    // The Conduit Manager loaded from the Core folder; an empty owner when there is none to load.
    platform::ScopedModule LoadConduitManager() const;

    // Writes the program's conduit library resource as <Core>\Hesperin.dll. An older file is replaced only by a
    // complete new one; false on any failure, with an older file as it was.
    bool ExtractConduitLibrary() const;
    // Whether the Conduit Manager knows our creator; a library without CmGetConduitByCreator knows nothing.
    bool IsConduitInstalled(const platform::ScopedModule& conduitManager) const;

    ConduitManagerCheck CheckConduitManager() const;
    // Registers the conduit, then writes Hesperin.dll.
    InstallResult InstallConduit() const;
    RemoveOutcome RemoveConduit() const;
};
