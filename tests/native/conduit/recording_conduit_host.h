// CRecordingConduitHost: a conduit host that records every call with the bytes of each record passed to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "conduit/conduit_host.h"

namespace conduit_testing {

struct LogEntry {
    std::string text;
    std::int32_t activity;
    bool operator==(const LogEntry& other) const { return text == other.text && activity == other.activity; }
};

template <typename Record>
std::vector<std::uint8_t> BytesOf(const Record& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

class CRecordingConduitHost : public conduit::CConduitHost {
  public:
    // What the fake answers; defaults make a transfer succeed apart from the download, which a test supplies.
    std::int32_t register_result = 0;
    std::uint32_t registration_handle = 0x5150;
    std::int32_t preference_result = 0;
    conduit::PreferenceBuffer preference{};
    // One entry per download call: the result and the local path handed back.
    std::deque<std::pair<std::int32_t, std::string>> downloads;
    // The same for the copies of a folder's file.
    std::deque<std::pair<std::int32_t, std::string>> copies;
    // The settings' photo source, and whether it could be read at all.
    std::string photo_source;
    bool photo_source_readable = true;
    std::int32_t create_result = 0;
    std::uint8_t database_handle = 0x2A;
    std::function<void()> on_create;
    // Write results by call number (0 based); missing means success.
    std::map<std::size_t, std::int32_t> write_results;

    // What the fake saw, in call order.
    std::vector<std::string> calls;
    std::vector<LogEntry> log;
    std::vector<std::uint8_t> preference_request;
    std::vector<std::string> downloaded_addresses;
    std::vector<std::string> copied_paths;
    std::vector<std::string> deleted;
    std::vector<std::uint8_t> creation_record;
    std::vector<std::vector<std::uint8_t>> write_records;
    std::vector<std::vector<std::uint8_t>> written_data;
    std::vector<bool> write_address_matches;
    std::vector<std::uint32_t> unregistered;
    std::vector<std::uint8_t> closed;
    // The call ("preference", "source", "download", "copy", "delete", "create" or "write") that throws std::bad_alloc,
    // as an allocation failing inside the host would, once it is recorded; empty for none.
    std::string throw_at;

    void AddLogEntry(const char* text, std::int32_t activity) override {
        calls.push_back("log");
        log.push_back({text, activity});
    }
    std::int32_t RegisterConduit(std::uint32_t& handle) override {
        calls.push_back("register");
        if (register_result == 0)
            handle = registration_handle;
        return register_result;
    }
    void UnregisterConduit(std::uint32_t handle) override {
        calls.push_back("unregister");
        unregistered.push_back(handle);
    }
    std::int32_t ReadAppPreference(conduit::PreferenceRequestRecord& request,
                                   conduit::PreferenceBuffer& buffer) override {
        Called("preference");
        preference_request = BytesOf(request);
        preference_buffer_zeroed = std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; });
        preference_address_matches = request.buffer_address == conduit::RecordAddress(buffer.data());
        if (preference_result == 0)
            buffer = preference;
        return preference_result;
    }
    std::int32_t CreateDatabase(conduit::DatabaseCreationRecord& record) override {
        Called("create");
        creation_record = BytesOf(record);
        if (on_create)
            on_create();
        if (create_result == 0)
            record.database_handle = database_handle;
        return create_result;
    }
    std::int32_t WriteResource(conduit::ResourceWriteRecord& record, const std::uint8_t* data) override {
        Called("write");
        write_records.push_back(BytesOf(record));
        written_data.emplace_back(data, data + record.size);
        write_address_matches.push_back(record.data_address == conduit::RecordAddress(data));
        const auto found = write_results.find(write_records.size() - 1);
        return found == write_results.end() ? 0 : found->second;
    }
    void CloseDatabase(std::uint8_t handle) override {
        calls.push_back("close");
        closed.push_back(handle);
    }
    std::int32_t DownloadToLocalFile(const char* address, conduit::LocalPath& local_path) override {
        Called("download");
        downloaded_addresses.emplace_back(address);
        return Fetched(downloads, local_path);
    }
    // The next answer of downloads or copies; a missing one is a failure.
    static std::int32_t Fetched(std::deque<std::pair<std::int32_t, std::string>>& answers,
                                conduit::LocalPath& local_path) {
        if (answers.empty())
            return -1;
        const auto [result, path] = answers.front();
        answers.pop_front();
        if (result == 0) {
            local_path.fill(0);
            std::memcpy(local_path.data(), path.data(), std::min(path.size(), local_path.size() - 1));
        }
        return result;
    }
    std::int32_t CopyToLocalFile(const char* path, conduit::LocalPath& local_path) override {
        Called("copy");
        copied_paths.emplace_back(path);
        return Fetched(copies, local_path);
    }
    bool ReadPhotoSource(std::string& source) override {
        Called("source");
        source = photo_source;
        return photo_source_readable;
    }
    void DeleteLocalFile(const char* path) override {
        Called("delete");
        deleted.emplace_back(path);
    }
    std::string LoadText(std::uint32_t id) override {
        static const std::map<std::uint32_t, std::string> texts = {
            {1, "http://photos.test/photo_sc/DIZA_04.PRC"},
            {2, "http://photos.test/photo_sc/DIZA_16.PRC"},
            {4, "message 4"},
            {5, "message 5"},
            {6, "message 6"},
            {7, "message 7"},
            {8, "message 8"},
        };
        const auto found = texts.find(id);
        return found == texts.end() ? std::string() : found->second;
    }

    void Called(const char* name) {
        calls.push_back(name);
        if (throw_at == name)
            throw std::bad_alloc();
    }

    bool preference_buffer_zeroed = false;
    bool preference_address_matches = false;
};

}  // namespace conduit_testing
