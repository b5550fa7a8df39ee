// On i686 the records already hold the real addresses, so the pointers beside them are not needed here.
#include "conduit/win32_conduit_host.h"

#include <algorithm>
#include <array>

#include "conduit/photo_source_setting.h"
#include "conduit/sync_imports.h"

namespace conduit {

// Passes the conduit's logging, registration and database calls on to the sync functions, handing
// back the result code where a method returns one. A file fetched from an address or copied from a
// path goes through one shared step, which gives its path to the caller and records it in
// downloaded_. DeleteLocalFile removes a file and its record together; whatever is still recorded
// goes when the host is destroyed.
void CWin32ConduitHost::AddLogEntry(const char* text, std::int32_t activity) {
    HotSyncLogAdd(text, activity, 0);
}

std::int32_t CWin32ConduitHost::RegisterConduit(std::uint32_t& handle) {
    return SyncRegister(&handle);
}

void CWin32ConduitHost::UnregisterConduit(std::uint32_t handle) {
    SyncUnregister(handle);
}

std::int32_t CWin32ConduitHost::ReadAppPreference(PreferenceRequestRecord& request, PreferenceBuffer&) {
    return SyncReadAppPreference(&request);
}

std::int32_t CWin32ConduitHost::CreateDatabase(DatabaseCreationRecord& record) {
    return SyncCreateDatabase(&record);
}

std::int32_t CWin32ConduitHost::WriteResource(ResourceWriteRecord& record, const std::uint8_t*) {
    return SyncWriteResource(&record);
}

void CWin32ConduitHost::CloseDatabase(std::uint8_t database_handle) {
    SyncCloseDatabase(database_handle);
}

CWin32ConduitHost::~CWin32ConduitHost() {
    for (const std::string& file : downloaded_)
        DeleteFileA(file.c_str());
}

std::int32_t CWin32ConduitHost::DownloadToLocalFile(const char* address, LocalPath& local_path) {
    std::string file;
    const std::int32_t result = DownloadBounded(address, bound_, file);
    return KeepLocalFile(result, file, local_path);
}

std::int32_t CWin32ConduitHost::CopyToLocalFile(const char* path, LocalPath& local_path) {
    std::string file;
    // Only the byte limit of bound_ applies here. The resulting file joins downloaded_ just as a
    // download does, so the destructor covers both.
    const std::int32_t result = CopyFileBounded(path, bound_.bytes, file);
    return KeepLocalFile(result, file, local_path);
}

bool CWin32ConduitHost::ReadPhotoSource(std::string& source) {
    return ReadPhotoSourceSetting(source);
}

std::int32_t CWin32ConduitHost::KeepLocalFile(std::int32_t result, const std::string& file, LocalPath& local_path) {
    if (result != 0)
        return result;
    // The terminating zero needs a place too, so a path of exactly local_path.size() characters is
    // already too long. The file is deleted here because it has not been recorded in downloaded_
    // yet.
    if (file.size() >= local_path.size()) {
        DeleteFileA(file.c_str());
        return 1;
    }
    std::copy(file.begin(), file.end(), local_path.begin());
    local_path[file.size()] = '\0';
    downloaded_.push_back(file);
    return 0;
}

void CWin32ConduitHost::DeleteLocalFile(const char* path) {
    DeleteFileA(path);
    downloaded_.erase(std::remove(downloaded_.begin(), downloaded_.end(), std::string(path)), downloaded_.end());
}

std::string CWin32ConduitHost::LoadText(std::uint32_t id) {
    std::array<char, 512> text{};
    // LoadStringA cuts a longer text to 511 characters plus the zero, and answers 0 when there is
    // no such string, which becomes an empty text.
    const int length = LoadStringA(module_, id, text.data(), static_cast<int>(text.size()));
    return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace conduit
