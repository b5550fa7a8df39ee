// The transfer runs inside the HotSync Manager's call: it reports through the log and never opens a window.
#include "conduit/photo_transfer.h"

#include <cstring>

#include "conduit/conduit_identity.h"
#include "conduit/photo_file.h"
#include "conduit/photo_source.h"

namespace conduit {
namespace {

constexpr std::uint32_t kResourceDatabase = 1;
constexpr std::uint16_t kDatabaseVersion = 0x0100;
constexpr std::size_t kDepthOffset = 12;

// The Sync Manager registration of one run. Ending it, on every way out of Run (an exception included), writes
// the closing log entry, an error entry unless the run was marked a success, and unregisters.
class Registration {
  public:
    Registration(CConduitHost& host, std::uint32_t handle) : host_(host), handle_(handle) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() {
        // Nothing may leave a destructor; each step is tried on its own so a failing entry still unregisters.
        try {
            host_.AddLogEntry(kConduitName, succeeded_ ? kActivityStart : kActivityError);
        } catch (...) {
        }
        try {
            host_.UnregisterConduit(handle_);
        } catch (...) {
        }
    }
    void SetSucceeded(bool succeeded) { succeeded_ = succeeded; }

  private:
    CConduitHost& host_;
    std::uint32_t handle_;
    bool succeeded_ = false;
};

// A database created on the handheld, closed when this ends, whatever way the writing ended.
class OpenDatabase {
  public:
    OpenDatabase(CConduitHost& host, std::uint8_t handle) : host_(host), handle_(handle) {}
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    ~OpenDatabase() {
        try {
            host_.CloseDatabase(handle_);
        } catch (...) {
        }
    }
    std::uint8_t Handle() const { return handle_; }

  private:
    CConduitHost& host_;
    std::uint8_t handle_;
};

}  // namespace

std::int32_t CPhotoTransfer::Run(std::int32_t action) {
    host_.AddLogEntry(kConduitName, kActivityStart);
    if (action == kActionDoNothing) {
        host_.AddLogEntry("POD - do nothing", kActivityText);
        return 0;
    }

    std::uint32_t registration = 0;
    if (const std::int32_t error = host_.RegisterConduit(registration); error != 0)
        return error;

    Registration registered(host_, registration);
    const std::int32_t result = action == kActionFetch || action == kActionFetchToo ? Transfer() : 0;
    registered.SetSucceeded(result == 0);
    return result;
}

std::int32_t CPhotoTransfer::Transfer() {
    const bool sixteen_levels = ReadPhotoDepthPreference() == 4;
    std::string source;
    const PhotoLocation photo = host_.ReadPhotoSource(source) ? LocatePhoto(source, sixteen_levels)
                                                              : PhotoLocation{PhotoSourceKind::Unusable, {}};
    if (photo.kind == PhotoSourceKind::Unusable) {
        LogConduitError(kMessageBadPhotoSource);
        return 0;
    }
    const std::string address = photo.kind == PhotoSourceKind::BuiltIn
                                    ? host_.LoadText(sixteen_levels ? kAddress16Levels : kAddress4Levels)
                                    : photo.location;
    // A folder's file is copied first, as a download would be: the two reads below see one file, even when the
    // publisher replaces it in between, and a missing file is a failed download.
    const auto fetch = [&](LocalPath& local) {
        return photo.kind == PhotoSourceKind::Folder ? host_.CopyToLocalFile(address.c_str(), local)
                                                     : host_.DownloadToLocalFile(address.c_str(), local);
    };

    LocalPath local{};
    if (fetch(local) != 0)
        return 0;
    // The first copy is dropped and the file fetched again; only the second is used. (Through an internet cache
    // the first could be a stale copy; the download reloads today, but the two steps and their failures stay.)
    local.back() = '\0';
    host_.DeleteLocalFile(local.data());
    if (fetch(local) != 0) {
        LogConduitError(kMessageNoDownload);
        return 0;
    }
    local.back() = '\0';

    DatabaseCreationRecord record{};
    record.creator = kCreatorCode;
    record.flags = kResourceDatabase;
    record.card = 0;
    record.type = kDatabaseType;
    record.version = kDatabaseVersion;
    std::array<char, 32> name{};
    if (!ReadPhotoDatabaseName(local.data(), name)) {
        LogConduitError(kMessageNoImageFile);
        return 1;
    }
    record.name = name;

    if (const std::int32_t error = host_.CreateDatabase(record); error != 0) {
        LogConduitError(kMessageCannotCreate);
        return error;
    }
    const OpenDatabase database(host_, record.database_handle);
    if (!WritePhotoResources(local.data(), database.Handle()))
        LogConduitError(kMessageCannotWrite);
    return 0;
}

std::int16_t CPhotoTransfer::ReadPhotoDepthPreference() {
    PreferenceBuffer buffer{};
    PreferenceRequestRecord request{};
    request.creator = kCreatorCode;
    request.preference_id = 0;
    request.requested = kPreferenceBufferSize;
    request.backed_up = 1;
    request.buffer_size = kPreferenceBufferSize;
    request.buffer_address = RecordAddress(buffer.data());
    if (host_.ReadAppPreference(request, buffer) != 0)
        return 16;
    return static_cast<std::int16_t>(buffer[kDepthOffset] << 8 | buffer[kDepthOffset + 1]);
}

bool CPhotoTransfer::ReadPhotoDatabaseName(const char* path, std::array<char, 32>& name) {
    CPhotoFile file;
    if (!file.Load(path))
        return false;
    name = file.DatabaseName();
    return true;
}

bool CPhotoTransfer::WritePhotoResources(const char* path, std::uint8_t database_handle) {
    CPhotoFile file;
    if (!file.Load(path))
        return false;
    bool all_written = true;
    for (std::size_t i = 0; i < file.Resources().size(); ++i) {
        const CPhotoFile::Resource& resource = file.Resources()[i];
        ResourceWriteRecord record{};
        record.database_handle = database_handle;
        record.type = resource.type;
        record.id = resource.id;
        record.size = resource.size;
        record.size16 = static_cast<std::uint16_t>(resource.size);
        record.data_address = RecordAddress(file.ResourceData(i));
        if (host_.WriteResource(record, file.ResourceData(i)) != 0)
            all_written = false;
    }
    return all_written;
}

void CPhotoTransfer::LogConduitError(std::uint32_t id) {
    host_.AddLogEntry(host_.LoadText(id).c_str(), kActivityError);
}

}  // namespace conduit
