// CConduitHost: everything the photo transfer asks of the world outside it, as one interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conduit/conduit_records.h"

namespace conduit {

inline constexpr std::size_t kLocalPathSize = 260;
using LocalPath = std::array<char, kLocalPathSize>;
using PreferenceBuffer = std::array<std::uint8_t, kPreferenceBufferSize>;

// The DLL binds this to SYNC20.dll, HSLOG20.dll, WinINet and its own string table; tests bind it to a recorder.
// Records are passed by address as the Sync Manager takes them; where a record carries an address, the pointer
// it stands for travels beside it so that a 64-bit test build can still reach the data.
class CConduitHost {
  public:
    virtual ~CConduitHost() = default;

    // Adds a HotSync log entry with an activity code (20 start and success, 21 errors, -1 plain text).
    virtual void AddLogEntry(const char* text, std::int32_t activity) = 0;
    // Registers with the Sync Manager; 0 on success with handle filled in.
    virtual std::int32_t RegisterConduit(std::uint32_t& handle) = 0;
    virtual void UnregisterConduit(std::uint32_t handle) = 0;
    // Reads an application preference into buffer, whose address is in the record; 0 on success.
    virtual std::int32_t ReadAppPreference(PreferenceRequestRecord& request, PreferenceBuffer& buffer) = 0;
    // Creates a database; 0 on success with the record's handle byte filled in.
    virtual std::int32_t CreateDatabase(DatabaseCreationRecord& record) = 0;
    // Writes one resource whose size bytes at data the record points to; 0 on success.
    virtual std::int32_t WriteResource(ResourceWriteRecord& record, const std::uint8_t* data) = 0;
    virtual void CloseDatabase(std::uint8_t database_handle) = 0;
    // Downloads address into a local file; 0 on success with the file's full path in local_path. A download
    // that fails leaves no file behind.
    virtual std::int32_t DownloadToLocalFile(const char* address, LocalPath& local_path) = 0;
    // Copies the file at path (on this machine or a network share) into a local file, within the same size bound
    // as a download; 0 on success with the copy's full path in local_path. A copy that fails leaves no file behind.
    virtual std::int32_t CopyToLocalFile(const char* path, LocalPath& local_path) = 0;
    virtual void DeleteLocalFile(const char* path) = 0;
    // The "photo source" of the conduit's settings: true with its text, empty when there is none; false when a
    // value is there that is not text or longer than kLongestPhotoSource bytes.
    virtual bool ReadPhotoSource(std::string& source) = 0;
    // A text of the conduit's own string table; empty when it is missing.
    virtual std::string LoadText(std::uint32_t id) = 0;
};

}  // namespace conduit
