// The records the conduit hands to the Sync Manager: packed, host byte order, 32-bit addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace conduit {

// A four-character code as the Sync Manager takes it: the first character in the most significant byte.
constexpr std::uint32_t FourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr std::uint32_t kCreatorCode = FourCharCode("Qrth");
inline constexpr std::uint32_t kDatabaseType = FourCharCode("Qrpx");
inline constexpr std::uint32_t kPreferenceBufferSize = 348;

// The handheld's records carry 32-bit addresses. On i686 this is the address itself; a 64-bit test build keeps
// the low half, and the host interface passes the real pointer beside the record.
inline std::uint32_t RecordAddress(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

#pragma pack(push, 1)

// Asks for the handheld application preference of one creator.
struct PreferenceRequestRecord {
    std::uint16_t reserved0;       // 0
    std::uint32_t creator;         // 'Qrth'
    std::uint16_t preference_id;   // 0
    std::uint16_t requested;       // bytes asked for: 348
    std::uint16_t filled_a;        // filled by the call, not used
    std::uint16_t filled_b;        // filled by the call, not used
    std::uint32_t backed_up;       // 1: the saved preferences
    std::uint32_t buffer_size;     // 348
    std::uint32_t buffer_address;  // a 348-byte buffer, zeroed before the call
    std::uint32_t reserved26;      // 0
};

// Creates a resource database on the handheld; the call fills in the handle.
struct DatabaseCreationRecord {
    std::uint8_t database_handle;  // filled by the call
    std::uint32_t creator;         // 'Qrth'
    std::uint32_t flags;           // 1: resource database
    std::uint8_t card;             // memory card 0
    std::array<char, 32> name;     // zero-terminated
    std::uint32_t type;            // 'Qrpx'
    std::uint16_t version;         // 0x0100
    std::uint32_t reserved48;      // 0
};

// Writes one resource into an open database.
struct ResourceWriteRecord {
    std::uint8_t database_handle;          // from the creation record
    std::uint32_t type;                    // resource type
    std::uint16_t id;                      // resource id
    std::array<std::uint8_t, 7> reserved;  // 0
    std::uint32_t size;                    // bytes of data
    std::uint16_t size16;                  // the same size in 16 bits
    std::uint32_t data_address;            // the data within the file image in memory
    std::uint32_t reserved24;              // 0
};

#pragma pack(pop)

static_assert(sizeof(PreferenceRequestRecord) == 30);
static_assert(offsetof(PreferenceRequestRecord, creator) == 2);
static_assert(offsetof(PreferenceRequestRecord, preference_id) == 6);
static_assert(offsetof(PreferenceRequestRecord, requested) == 8);
static_assert(offsetof(PreferenceRequestRecord, filled_a) == 10);
static_assert(offsetof(PreferenceRequestRecord, filled_b) == 12);
static_assert(offsetof(PreferenceRequestRecord, backed_up) == 14);
static_assert(offsetof(PreferenceRequestRecord, buffer_size) == 18);
static_assert(offsetof(PreferenceRequestRecord, buffer_address) == 22);
static_assert(offsetof(PreferenceRequestRecord, reserved26) == 26);

static_assert(sizeof(DatabaseCreationRecord) == 52);
static_assert(offsetof(DatabaseCreationRecord, creator) == 1);
static_assert(offsetof(DatabaseCreationRecord, flags) == 5);
static_assert(offsetof(DatabaseCreationRecord, card) == 9);
static_assert(offsetof(DatabaseCreationRecord, name) == 10);
static_assert(offsetof(DatabaseCreationRecord, type) == 42);
static_assert(offsetof(DatabaseCreationRecord, version) == 46);
static_assert(offsetof(DatabaseCreationRecord, reserved48) == 48);

static_assert(sizeof(ResourceWriteRecord) == 28);
static_assert(offsetof(ResourceWriteRecord, type) == 1);
static_assert(offsetof(ResourceWriteRecord, id) == 5);
static_assert(offsetof(ResourceWriteRecord, reserved) == 7);
static_assert(offsetof(ResourceWriteRecord, size) == 14);
static_assert(offsetof(ResourceWriteRecord, size16) == 18);
static_assert(offsetof(ResourceWriteRecord, data_address) == 20);
static_assert(offsetof(ResourceWriteRecord, reserved24) == 24);

}  // namespace conduit
