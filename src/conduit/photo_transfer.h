// CPhotoTransfer: one HotSync's photo of the day, from the handheld's preference to the written database.
#pragma once

#include <array>
#include <cstdint>

#include "conduit/conduit_host.h"

namespace conduit {

// String table ids of the conduit library.
inline constexpr std::uint32_t kAddress4Levels = 1;
inline constexpr std::uint32_t kAddress16Levels = 2;
inline constexpr std::uint32_t kMessageCannotCreate = 4;
inline constexpr std::uint32_t kMessageCannotWrite = 5;
inline constexpr std::uint32_t kMessageNoImageFile = 6;
inline constexpr std::uint32_t kMessageNoDownload = 7;
inline constexpr std::uint32_t kMessageBadPhotoSource = 8;

// HotSync log activity codes.
inline constexpr std::int32_t kActivityStart = 20;
inline constexpr std::int32_t kActivityError = 21;
inline constexpr std::int32_t kActivityText = -1;

class CPhotoTransfer {
  public:
    explicit CPhotoTransfer(CConduitHost& host) : host_(host) {}

    // The whole of OpenConduit for the given action: returns 0, 1 for an unreadable download, or the Sync
    // Manager's error code. Every outcome is logged; nothing is shown.
    std::int32_t Run(std::int32_t action);

    // The handheld's grey depth preference (4 or 2, as the viewer stores it); 16 when it cannot be read.
    std::int16_t ReadPhotoDepthPreference();
    // Reads the downloaded file and puts its database name into name. False when it is unreadable or malformed.
    bool ReadPhotoDatabaseName(const char* path, std::array<char, 32>& name);
    // Reads the file again and writes every resource into the open database. False when the file cannot be
    // read or any write failed; every resource is still attempted.
    bool WritePhotoResources(const char* path, std::uint8_t database_handle);
    // Logs string id of the string table as an error entry.
    void LogConduitError(std::uint32_t id);

  private:
    std::int32_t Transfer();

    CConduitHost& host_;
};

}  // namespace conduit
