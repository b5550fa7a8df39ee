// CWin32ConduitHost: the conduit host bound to SYNC20.dll, HSLOG20.dll, urlmon and the library's string table.
#pragma once

#include <windows.h>

#include "conduit/conduit_host.h"

namespace conduit {

class CWin32ConduitHost : public CConduitHost {
  public:
    // module is the conduit library itself, whose string table is used (never the host's).
    explicit CWin32ConduitHost(HMODULE module) : module_(module) {}

    void AddLogEntry(const char* text, std::int32_t activity) override;
    std::int32_t RegisterConduit(std::uint32_t& handle) override;
    void UnregisterConduit(std::uint32_t handle) override;
    std::int32_t ReadAppPreference(PreferenceRequestRecord& request, PreferenceBuffer& buffer) override;
    std::int32_t CreateDatabase(DatabaseCreationRecord& record) override;
    std::int32_t WriteResource(ResourceWriteRecord& record, const std::uint8_t* data) override;
    void CloseDatabase(std::uint8_t database_handle) override;
    std::int32_t DownloadToCache(const char* address, LocalPath& local_path) override;
    void DeleteLocalFile(const char* path) override;
    std::string LoadText(std::uint32_t id) override;

  private:
    HMODULE module_;
};

}  // namespace conduit
