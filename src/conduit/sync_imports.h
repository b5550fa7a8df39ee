// The Sync Manager (SYNC20.dll) and HotSync log (HSLOG20.dll) entry points the conduit imports.
// Our own declarations: the import libraries come from sync20.def and hslog20.def, which bind these names to
// the libraries' ordinals (and SyncReadAppPreference to its name). All take the C calling convention.
#pragma once

#include <cstdint>

#include "conduit/conduit_records.h"

extern "C" {

// Ordinal 22: registers the conduit; fills *handle.
__declspec(dllimport) std::int32_t __cdecl SyncRegister(std::uint32_t* handle);
// Ordinal 23: ends the registration.
__declspec(dllimport) std::int32_t __cdecl SyncUnregister(std::uint32_t handle);
// By name: reads an application preference.
__declspec(dllimport) std::int32_t __cdecl SyncReadAppPreference(conduit::PreferenceRequestRecord* request);
// Ordinal 27: creates a database; fills the record's handle byte.
__declspec(dllimport) std::int32_t __cdecl SyncCreateDatabase(conduit::DatabaseCreationRecord* record);
// Ordinal 28: closes a database.
__declspec(dllimport) std::int32_t __cdecl SyncCloseDatabase(std::uint8_t database_handle);
// Ordinal 43: writes one resource.
__declspec(dllimport) std::int32_t __cdecl SyncWriteResource(conduit::ResourceWriteRecord* record);

// HSLOG20.dll ordinal 52: adds a HotSync log entry.
__declspec(dllimport) std::int32_t __cdecl HotSyncLogAdd(const char* text, std::int32_t activity, std::int32_t flags);
}
