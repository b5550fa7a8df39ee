// Stand-in Sync Manager: answers as the settings say and records every call with the bytes of its record.
// Settings: TAVIREL_STAND_IN_REGISTER (result of the registration), TAVIREL_STAND_IN_DEPTH (the preference's
// grey depth; unset means the handheld has no preference), TAVIREL_STAND_IN_CREATE (result of the creation).
#include <cstdint>
#include <cstring>
#include <string>

#include "conduit/conduit_records.h"
#include "stand-ins/conduit/stand_in_recorder.h"

namespace {

constexpr std::uint32_t kRegistrationHandle = 0x5150;
constexpr std::uint8_t kDatabaseHandle = 0x2A;
constexpr std::int32_t kNoPreference = 0x4002;

template <typename Record>
std::string RecordHex(const Record* record) {
    return stand_in::Hex(record, sizeof *record);
}

// The address a record carries: on i686 it is the address itself.
template <typename T>
T* FromRecordAddress(std::uint32_t address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

extern "C" {

std::int32_t __cdecl SyncRegister(std::uint32_t* handle) {
    const std::int32_t result = stand_in::Setting("TAVIREL_STAND_IN_REGISTER", 0);
    stand_in::RecordLine("register");
    if (result == 0)
        *handle = kRegistrationHandle;
    return result;
}

std::int32_t __cdecl SyncUnregister(std::uint32_t handle) {
    stand_in::RecordLine("unregister " + std::to_string(handle));
    return 0;
}

std::int32_t __cdecl SyncReadAppPreference(conduit::PreferenceRequestRecord* request) {
    stand_in::RecordLine("preference " + RecordHex(request));
    if (!stand_in::HasSetting("TAVIREL_STAND_IN_DEPTH"))
        return kNoPreference;
    if (request->buffer_size < 14 || request->requested < 14)
        return kNoPreference;
    auto* buffer = FromRecordAddress<std::uint8_t>(request->buffer_address);
    const std::int32_t depth = stand_in::Setting("TAVIREL_STAND_IN_DEPTH", 0);
    buffer[12] = static_cast<std::uint8_t>(depth >> 8);
    buffer[13] = static_cast<std::uint8_t>(depth);
    return 0;
}

std::int32_t __cdecl SyncCreateDatabase(conduit::DatabaseCreationRecord* record) {
    stand_in::RecordLine("create " + RecordHex(record));
    const std::int32_t result = stand_in::Setting("TAVIREL_STAND_IN_CREATE", 0);
    if (result == 0)
        record->database_handle = kDatabaseHandle;
    return result;
}

std::int32_t __cdecl SyncCloseDatabase(std::uint8_t database_handle) {
    stand_in::RecordLine("close " + std::to_string(database_handle));
    return 0;
}

std::int32_t __cdecl SyncWriteResource(conduit::ResourceWriteRecord* record) {
    const auto* data = FromRecordAddress<const std::uint8_t>(record->data_address);
    stand_in::RecordLine("write " + RecordHex(record) + " " + stand_in::Hex(data, record->size));
    return 0;
}

}  // extern "C"
