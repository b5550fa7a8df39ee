// CWin32ConduitHost: the conduit host bound to SYNC20.dll, HSLOG20.dll, a bounded WinINet download or a bounded
// copy of a folder's file, the conduit's settings in the registry and the library's string table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "conduit/bounded_download.h"
#include "conduit/conduit_host.h"

namespace conduit {

class CWin32ConduitHost : public CConduitHost {
  public:
    // module is the conduit library itself, whose string table is used (never the host's).
    CWin32ConduitHost(HMODULE module, const DownloadBound& bound) : module_(module), bound_(bound) {}
    CWin32ConduitHost(const CWin32ConduitHost&) = delete;
    CWin32ConduitHost& operator=(const CWin32ConduitHost&) = delete;
    // Deletes the downloaded files the transfer has not deleted itself.
    ~CWin32ConduitHost() override;

    void AddLogEntry(const char* text, std::int32_t activity) override;
    std::int32_t RegisterConduit(std::uint32_t& handle) override;
    void UnregisterConduit(std::uint32_t handle) override;
    std::int32_t ReadAppPreference(PreferenceRequestRecord& request, PreferenceBuffer& buffer) override;
    std::int32_t CreateDatabase(DatabaseCreationRecord& record) override;
    std::int32_t WriteResource(ResourceWriteRecord& record, const std::uint8_t* data) override;
    void CloseDatabase(std::uint8_t database_handle) override;
    std::int32_t DownloadToLocalFile(const char* address, LocalPath& local_path) override;
    std::int32_t CopyToLocalFile(const char* path, LocalPath& local_path) override;
    void DeleteLocalFile(const char* path) override;
    bool ReadPhotoSource(std::string& source) override;
    std::string LoadText(std::uint32_t id) override;

  private:
    // Hands a fetched file (result 0) back in local_path, or deletes it when its path does not fit there.
    std::int32_t KeepLocalFile(std::int32_t result, const std::string& file, LocalPath& local_path);

    HMODULE module_;
    DownloadBound bound_;
    std::vector<std::string> downloaded_;  // files made by DownloadToLocalFile and not deleted yet
};

}  // namespace conduit
