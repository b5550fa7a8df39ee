// Loads HesperinConduit.dll the way the HotSync Manager does and runs HotSyncs against the stand-in SYNC20.dll
// and HSLOG20.dll beside it, which record every call into a log file this harness reads back.
// run_conduit_e2e.py starts the HTTP server and gives the proxy address and the served folder in the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "handheld_file/image_file_writer.h"
#include "imaging/raster_image.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"
#include "support/windows_program.h"

namespace {

using ProgressFn = std::int32_t(__cdecl*)(const char*);
using OpenConduitFn = std::int32_t(__cdecl*)(ProgressFn, const void*);
using GetConduitNameFn = std::int32_t(__cdecl*)(char*, std::uint16_t);
using GetConduitVersionFn = std::uint32_t(__cdecl*)();
using GetConduitInfoFn = std::int32_t(__cdecl*)(std::int32_t, const void*, void*, std::uint32_t*);

const std::string kName = "Quoreth Photo of the Day";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Points this prefix's Internet settings at the test's loopback server (or a closed loopback port).
void UseProxy(const std::string& proxy) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> key(raw, RegCloseKey);
    const DWORD enable = 1;
    RegSetValueExA(key.get(), "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegSetValueExA(key.get(), "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxy.c_str()),
                   static_cast<DWORD>(proxy.size() + 1));
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

std::uint32_t Little32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

bool g_progress_called = false;
std::int32_t __cdecl Progress(const char*) {
    g_progress_called = true;
    return 0;
}

class ConduitHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UseProxy(Environment("TAVIREL_E2E_PROXY"));
        module_ = LoadLibraryA("HesperinConduit.dll");
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }

    void SetUp() override {
        ASSERT_NE(module_, nullptr) << "HesperinConduit.dll did not load: " << GetLastError();
        SetEnvironmentVariableA("TAVIREL_STAND_IN_LOG", folder_.File("calls.log").c_str());
        SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", nullptr);
    }

    // What the HotSync Manager does in one HotSync: name, version, default action, then the transfer.
    std::int32_t HotSync(std::int32_t action) {
        auto get_name = Export<GetConduitNameFn>("GetConduitName");
        auto get_version = Export<GetConduitVersionFn>("GetConduitVersion");
        auto get_info = Export<GetConduitInfoFn>("GetConduitInfo");
        auto open = Export<OpenConduitFn>("OpenConduit");
        if (!get_name || !get_version || !get_info || !open) {
            ADD_FAILURE() << "an export is missing";
            return -1;
        }
        std::array<char, 64> name{};
        EXPECT_EQ(get_name(name.data(), static_cast<std::uint16_t>(name.size())), 0);
        EXPECT_EQ(name.data(), kName);
        EXPECT_EQ(get_version(), 0x100u);
        std::int32_t default_action = -1;
        std::uint32_t size = 4;
        EXPECT_EQ(get_info(2, nullptr, &default_action, &size), 0);
        EXPECT_EQ(default_action, 0);

        std::array<std::int32_t, 8> properties{};
        properties[0] = action;
        g_progress_called = false;
        const std::int32_t result = open(Progress, properties.data());
        EXPECT_FALSE(g_progress_called);
        return result;
    }

    // The stand-ins' log, one call a line.
    std::vector<std::string> Calls() const {
        std::ifstream in(folder_.File("calls.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    template <typename Fn>
    static Fn Export(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    testing_support::TempFolder folder_;
    static HMODULE module_;
};

HMODULE ConduitHost::module_ = nullptr;

class ConduitOverHttp : public ConduitHost {};
class ConduitWithoutServer : public ConduitHost {};

// A bound the test can wait for: 1.5 s, 64 KiB and 3 redirects instead of 60 s, 1 MiB and 10.
class ConduitAgainstHostileServer : public ConduitHost {
  protected:
    void SetUp() override {
        ConduitHost::SetUp();
        SetEnvironmentVariableA("TAVIREL_CONDUIT_DOWNLOAD_BOUND", "1500 65536 3");
    }
    void TearDown() override { SetEnvironmentVariableA("TAVIREL_CONDUIT_DOWNLOAD_BOUND", nullptr); }
};

// The conduit's downloads in the temporary folder, which every ending of a HotSync must leave empty of them.
std::vector<std::string> DownloadsLeft() {
    std::array<char, MAX_PATH + 1> folder{};
    GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((std::string(folder.data()) + "pod*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The stand-ins' calls of a HotSync that wrote file onto the handheld: a database named as the file names it,
// holding exactly the file's resources, each with its type, id and bytes.
void ExpectHandheldHolds(const std::vector<std::string>& calls, const std::vector<std::uint8_t>& file) {
    ASSERT_GE(file.size(), 78u);
    const std::size_t count = static_cast<std::size_t>(file[76] << 8 | file[77]);
    ASSERT_EQ(calls.size(), 7u + count) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "log 20 0 " + kName);
    EXPECT_EQ(calls[1], "register");
    ASSERT_EQ(calls[3].rfind("create ", 0), 0u);
    const auto creation = FromHex(calls[3].substr(7));
    ASSERT_EQ(creation.size(), 52u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(creation.data() + 10)),
              std::string(reinterpret_cast<const char*>(file.data())));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = calls[4 + i];
        ASSERT_EQ(line.rfind("write ", 0), 0u) << line;
        const std::size_t gap = line.find(' ', 6);
        const auto record = FromHex(line.substr(6, gap - 6));
        const auto data = FromHex(line.substr(gap + 1));
        const std::size_t entry = 78 + 10 * i;
        const std::uint32_t offset = Big32(file, entry + 6);
        const std::uint32_t end = i + 1 < count ? Big32(file, entry + 16) : static_cast<std::uint32_t>(file.size());
        EXPECT_EQ(Little32(record, 1), Big32(file, entry)) << "resource " << i;
        EXPECT_EQ(record[5] | record[6] << 8, file[entry + 4] << 8 | file[entry + 5]) << "resource " << i;
        EXPECT_EQ(data, std::vector<std::uint8_t>(file.begin() + offset, file.begin() + end)) << "resource " << i;
    }
    EXPECT_EQ(calls[4 + count], "close 42");
    EXPECT_EQ(calls[5 + count], "log 20 0 " + kName);
    EXPECT_EQ(calls[6 + count], "unregister 20816");
}

// A 16-level picture written by the desktop program's own writer, served as the 16-level photo.
std::vector<std::uint8_t> ServePicture(const std::string& served_file) {
    CRasterImage converted;
    if (!converted.Create(161, 161, 32))
        return {};
    for (int y = 0; y < 161; ++y) {
        for (int x = 0; x < 161; ++x) {
            std::uint8_t* pixel = converted.GetBits() + y * converted.GetStride() + x * 4;
            pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>((x * 3 + y * 5) & 0xF0);
        }
    }
    std::string error;
    if (!WriteImageFile(served_file.c_str(), "Photo of the day", "Sunny\nand warm", 4, converted, 1, 0, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    return testing_support::ReadBytes(served_file);
}

TEST_F(ConduitOverHttp, SixteenLevelPhotoReachesTheHandheldUnchanged) {
    const std::string served = Environment("TAVIREL_E2E_SERVE_DIR") + "\\DIZA_16.PRC";
    const std::vector<std::uint8_t> file = ServePicture(served);
    ASSERT_FALSE(file.empty());
    SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", "4");

    EXPECT_EQ(HotSync(0), 0);

    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 10u) << ::testing::PrintToString(calls);
    ASSERT_NO_FATAL_FAILURE(ExpectHandheldHolds(calls, file));
    EXPECT_EQ(calls[2].rfind("preference ", 0), 0u);
    const auto creation = FromHex(calls[3].substr(7));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(creation.data() + 10)), "Photo_of_the_day");
    EXPECT_EQ(Little32(creation, 1), 0x51727468u);
    EXPECT_EQ(Little32(creation, 42), 0x51727078u);

    // The three resources, each record with its attributes and its size.
    ASSERT_EQ(file[77], 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& line = calls[4 + i];
        const std::size_t gap = line.find(' ', 6);
        const auto record = FromHex(line.substr(6, gap - 6));
        EXPECT_EQ(record[0], 0x2A);
        EXPECT_EQ(Little32(record, 14), FromHex(line.substr(gap + 1)).size()) << "resource " << i;
    }
}

TEST_F(ConduitOverHttp, MalformedFourLevelPhotoIsUnreadable) {
    // The handheld has no preference, so the 4-level photo is fetched; this one claims more resources than it has.
    std::vector<std::uint8_t> malformed(90, 0);
    malformed[0] = 'X';
    malformed[77] = 9;
    testing_support::WriteBytes(Environment("TAVIREL_E2E_SERVE_DIR") + "\\DIZA_04.PRC", malformed);

    EXPECT_EQ(HotSync(1), 1);

    const std::vector<std::string> expected = {"log 20 0 " + kName, "register",
                                               "log 21 0 There is no photo of the day image file.", "log 21 0 " + kName,
                                               "unregister 20816"};
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 6u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[2].rfind("preference ", 0), 0u);
    calls.erase(calls.begin() + 2);
    EXPECT_EQ(calls, expected);
}

// Each way of holding the download past its bound makes that download fail like a refused one: the first ends the
// HotSync quietly, the second (after a first served normally, "MODE 1") logs message 7. Whatever the server does,
// the HotSync ends soon after its bound: a server that sends for ever must not hold it until the server tires.
TEST_F(ConduitAgainstHostileServer, DownloadPastItsBoundIsAFailedDownload) {
    const std::string served = Environment("TAVIREL_E2E_SERVE_DIR");
    ASSERT_FALSE(ServePicture(served + "\\DIZA_16.PRC").empty());
    SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", "4");
    const std::string noDownload =
        "log 21 0 Can't download Photo of the Day Image.  Make sure that the internet connection is active.";
    struct Case {
        const char* behaviour;
        bool second;  // the second download is the hostile one
    };
    // Each download may take its 1.5 s; the limit leaves room for a slow machine and is far below a server's patience.
    const DWORD limit = 2 * 1500 + 7000;
    for (const Case& c : {Case{"stall", false}, Case{"drip", false}, Case{"redirect", false}, Case{"endless", false},
                          Case{"chunked", false}, Case{"stall 1", true}, Case{"redirect 1", true},
                          Case{"endless 1", true}, Case{"chunked 1", true}}) {
        testing_support::WriteBytes(served + "\\behaviour",
                                    std::vector<std::uint8_t>(c.behaviour, c.behaviour + std::strlen(c.behaviour)));
        DeleteFileA(folder_.File("calls.log").c_str());

        const DWORD start = GetTickCount();
        EXPECT_EQ(HotSync(0), 0) << c.behaviour;
        const DWORD took = GetTickCount() - start;
        EXPECT_LT(took, limit) << c.behaviour;

        auto calls = Calls();
        ASSERT_GE(calls.size(), 3u) << c.behaviour;
        EXPECT_EQ(calls[2].rfind("preference ", 0), 0u) << c.behaviour;
        calls.erase(calls.begin() + 2);
        std::vector<std::string> expected = {"log 20 0 " + kName, "register", "log 20 0 " + kName, "unregister 20816"};
        if (c.second)
            expected.insert(expected.begin() + 2, noDownload);
        EXPECT_EQ(calls, expected) << c.behaviour;
        EXPECT_EQ(DownloadsLeft(), std::vector<std::string>()) << c.behaviour;
    }
}

TEST_F(ConduitWithoutServer, RefusedDownloadEndsQuietly) {
    EXPECT_EQ(HotSync(0), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[2].rfind("preference ", 0), 0u);
    calls.erase(calls.begin() + 2);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"log 20 0 " + kName, "register", "log 20 0 " + kName, "unregister 20816"}));
}

// The photo source of the conduit's settings as stored bytes of a type, by default as the configuration dialog or
// tavirel-convert stores it: text with its terminating zero.
void SetPhotoSource(const std::string& source, DWORD type = REG_SZ, bool terminated = true) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\QuorethDroplet\\conduit", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(raw, "photo source", 0, type, reinterpret_cast<const BYTE*>(source.c_str()),
                   static_cast<DWORD>(source.size() + (terminated ? 1 : 0)));
    RegCloseKey(raw);
}

// Runs tavirel-convert.exe, built beside this harness, with args; its exit code, or -1 when it did not run.
int RunTavirelConvert(const std::string& args) {
    std::string command = "\"" + testing_support::BesideThisProgram("tavirel-convert.exe") + "\" " + args;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// The whole loop: tavirel-convert publishes the day's photo into a folder, and the conduit carries it to the
// handheld from that folder or, served as a web site, from its address.
class ConduitPhotoSource : public ConduitHost {
  protected:
    void SetUp() override {
        ConduitHost::SetUp();
        for (int i = 0; i < 2; ++i) {
            const std::string photo = folder_.File("photo" + std::to_string(i) + ".jpg");
            testing_support::WriteBytes(
                photo, testing_support::EncodeJpeg(300 + 60 * i, 200, 3, [i](int x, int y, std::uint8_t* rgb) {
                    rgb[0] = static_cast<std::uint8_t>(x * (3 + i) + y);
                    rgb[1] = static_cast<std::uint8_t>(x ^ y);
                    rgb[2] = static_cast<std::uint8_t>(y * 2);
                }));
            photos_ += " \"" + photo + "\"";
        }
        // 2026-12-25 is day 20812 since 1970-01-01, so the first of the two photos.
        ASSERT_EQ(RunTavirelConvert("--photo-of-the-day --date 2026-12-25 -d \"" + Site() + "\"" + photos_), 0);
    }
    std::string Site() const { return folder_.File("Photo of the day"); }
    std::vector<std::uint8_t> Published(const char* name) const {
        return testing_support::ReadBytes(Site() + "\\photo_sc\\" + name);
    }

    std::string photos_;
};

TEST_F(ConduitPhotoSource, FolderPublishedByTheCommandLineReachesTheHandheld) {
    const std::vector<std::uint8_t> sixteen = Published("DIZA_16.PRC");
    const std::vector<std::uint8_t> four = Published("DIZA_04.PRC");
    ASSERT_GT(sixteen.size(), 12800u);
    ASSERT_GT(four.size(), 6400u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(sixteen.data())), "photo0");

    // A preference of 4 fetches the 16-level file, no preference the 4-level one; with or without a trailing
    // separator on the folder.
    struct Case {
        std::string source;
        const char* depth;
        const std::vector<std::uint8_t>& file;
    };
    for (const Case& c : {Case{Site(), "4", sixteen}, Case{Site() + "\\", nullptr, four}}) {
        SetPhotoSource(c.source);
        SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", c.depth);
        DeleteFileA(folder_.File("calls.log").c_str());
        EXPECT_EQ(HotSync(0), 0) << c.source;
        ExpectHandheldHolds(Calls(), c.file);
        EXPECT_EQ(DownloadsLeft(), std::vector<std::string>());
    }

    // Without the files the HotSync ends as a failed first download does: quietly.
    DeleteFileA((Site() + "\\photo_sc\\DIZA_04.PRC").c_str());
    SetPhotoSource(Site());
    DeleteFileA(folder_.File("calls.log").c_str());
    EXPECT_EQ(HotSync(0), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
    calls.erase(calls.begin() + 2);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"log 20 0 " + kName, "register", "log 20 0 " + kName, "unregister 20816"}));
}

// The setting is outside input: a value that is not plain text, or longer than the conduit reads, fetches nothing
// and says so; a text stored without its terminating zero is still the folder it names.
TEST_F(ConduitPhotoSource, SettingIsReadAsBoundedText) {
    const std::string unusable =
        "log 21 0 The photo source in the conduit's settings is neither a folder nor an "
        "http:// or https:// address.";
    struct Case {
        std::string bytes;
        DWORD type;
        bool fetched;
    };
    const Case cases[] = {
        {std::string("\x05\0\0\0", 4), REG_DWORD, false},
        {Site(), REG_BINARY, false},
        {Site(), REG_EXPAND_SZ, false},
        {Site() + "\\" + std::string(1100, 'x'), REG_SZ, false},
        {"ftp://potd.example.test/me", REG_SZ, false},
        {Site(), REG_SZ, true},
    };
    for (const Case& c : cases) {
        SetPhotoSource(c.bytes, c.type, c.type != REG_SZ);
        SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", "4");
        DeleteFileA(folder_.File("calls.log").c_str());
        EXPECT_EQ(HotSync(0), 0) << c.type;
        if (c.fetched) {
            ExpectHandheldHolds(Calls(), Published("DIZA_16.PRC"));
            continue;
        }
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 6u) << ::testing::PrintToString(calls);
        calls.erase(calls.begin() + 2);
        EXPECT_EQ(calls, (std::vector<std::string>{"log 20 0 " + kName, "register", unusable, "log 20 0 " + kName,
                                                   "unregister 20816"}))
            << c.type;
    }
}

// The published folder served as a web site: the conduit downloads ADDRESS/photo_sc/DIZA_16.PRC (the server
// answers from the served folder by the file's name, and run_conduit_e2e.py checks the addresses asked for).
TEST_F(ConduitPhotoSource, WebSiteOfThePublishedFolderReachesTheHandheld) {
    const std::vector<std::uint8_t> sixteen = Published("DIZA_16.PRC");
    ASSERT_FALSE(sixteen.empty());
    testing_support::WriteBytes(Environment("TAVIREL_E2E_SERVE_DIR") + "\\DIZA_16.PRC", sixteen);
    SetPhotoSource("http://potd.example.test/me/");
    SetEnvironmentVariableA("TAVIREL_STAND_IN_DEPTH", "4");
    EXPECT_EQ(HotSync(0), 0);
    ExpectHandheldHolds(Calls(), sixteen);
    EXPECT_EQ(DownloadsLeft(), std::vector<std::string>());
}

}  // namespace
