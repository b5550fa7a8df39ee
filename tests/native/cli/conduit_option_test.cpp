// tavirel-convert --install-conduit and --remove-conduit under Wine, against the stand-in Conduit Manager in a
// temporary Core folder. This test program carries the built conduit as its resource, as tavirel-convert.exe does.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "native/hotsync/desktop_fixture.h"
#include "platform/registry_store.h"
#include "settings/registry_paths.h"
#include "support/conduit_manager_stand_in.h"
#include "support/convert_run.h"
#include "support/temp_folder.h"
#include "support/windows_program.h"

namespace {

using testing_support::BesideThisProgram;
using testing_support::Convert;
using testing_support::ReadBytes;
using testing_support::ReadLines;
using testing_support::RunResult;
using Lines = std::vector<std::string>;

class ConduitOptions : public testing_support::DesktopFixture {
  protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        SetText(kPilotCoreKeyPath, "Path", CoreFolder());
        ASSERT_TRUE(StandIn().Place());
    }
    // Built afresh from the Core path on each call, so nothing kept in the object links Place() to
    // a later Registrations().
    testing_support::ConduitManagerStandIn StandIn() const {
        return testing_support::ConduitManagerStandIn(CorePath());
    }
    Lines Registrations() const { return StandIn().Registrations(); }
};

TEST_F(ConduitOptions, InstallThenRemove) {
    const RunResult installed = Convert({"--install-conduit"});
    EXPECT_EQ(installed.code, 0) << installed.err;
    EXPECT_NE(installed.out.find("registered and Hesperin.dll is written into " + CorePath()), std::string::npos)
        << installed.out;
    // The whole list is compared, so a second or leftover entry fails the test as surely as a
    // missing one.
    EXPECT_EQ(Registrations(), Lines{"Qrth|Hesperin.dll|Hesperin|Hesperin|2"});
    const std::vector<std::uint8_t> conduit = ReadBytes(BesideThisProgram("HesperinConduit.dll"));
    ASSERT_FALSE(conduit.empty());
    EXPECT_EQ(ReadBytes(CorePath() + "Hesperin.dll"), conduit);

    const RunResult again = Convert({"--install-conduit"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("registered already"), std::string::npos) << again.out;

    const RunResult removed = Convert({"--remove-conduit"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_NE(removed.out.find("registration is removed; Hesperin.dll stays"), std::string::npos) << removed.out;
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(ReadBytes(CorePath() + "Hesperin.dll"), conduit);
}

TEST_F(ConduitOptions, FailuresExitOneWithTheReason) {
    // The temporary stream is closed at the end of the statement, so the switch is on disk before
    // the program starts. Opening it again below truncates the file, so the version switch
    // replaces this one.
    std::ofstream(CorePath() + "condmgr-switches.txt") << "fail CmSetCreatorPriority\n";
    const RunResult refused = Convert({"--install-conduit"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("could not record the conduit's settings"), std::string::npos) << refused.err;
    // Failing to record a setting must not leave a half-made registration behind.
    EXPECT_TRUE(Registrations().empty());

    std::ofstream(CorePath() + "condmgr-switches.txt") << "version 1\n";
    const RunResult old = Convert({"--install-conduit"});
    EXPECT_EQ(old.code, 1);
    EXPECT_NE(old.err.find("version 2.0 or later is required"), std::string::npos) << old.err;

    // The version 1 switch is still in the Core folder, yet both options must now report that no
    // manager is found.
    CleanRegistry();
    for (const char* option : {"--install-conduit", "--remove-conduit"}) {
        const RunResult missing = Convert({option});
        EXPECT_EQ(missing.code, 1) << option;
        EXPECT_NE(missing.err.find("no Conduit Manager"), std::string::npos) << missing.err;
    }
}

// The stored photo source as the conduit reads it, the bytes of its ANSI text; nothing when there is none.
std::optional<std::string> StoredPhotoSource() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kConduitSettingsKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::array<char, 1100> text{};
    // One byte less than the zeroed buffer is offered, 1099 of 1100, so the text ends in a null
    // even if the stored value lacks one. A longer value makes the query fail and reads as
    // nothing.
    DWORD size = static_cast<DWORD>(text.size() - 1);
    const LONG status =
        RegQueryValueExA(key, kPhotoSourceValue, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(key);
    // A missing value gives nothing, while a stored empty string would give an empty text; the two
    // compare as different.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(text.data());
}

class PhotoSourceOption : public ConduitOptions {
  protected:
    void SetUp() override {
        ConduitOptions::SetUp();
        DeleteConduitSettings();
    }
    void TearDown() override {
        // The settings go before the base fixture is torn down, the reverse of the order in SetUp.
        DeleteConduitSettings();
        ConduitOptions::TearDown();
    }
    static void DeleteConduitSettings() {
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser),
                                     kConduitSettingsKeyPath);
    }
    testing_support::TempFolder site_;
};

// A folder is stored as its full path, whatever way it was named; an address as given. Alone, nothing is
// registered; with --install-conduit the conduit is registered too.
TEST_F(PhotoSourceOption, StoresAFolderOrAnAddress) {
    const std::string folder = site_.Path().string();
    RunResult run = Convert({"--photo-source", folder});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredPhotoSource(), folder);
    EXPECT_TRUE(Registrations().empty());
    // With no conduit registered, it says so and which option registers it.
    const std::string not_registered =
        "tavirel-convert: the photo-of-the-day conduit is not registered yet: the source takes effect once "
        "tavirel-convert.exe --install-conduit registers it\n";
    EXPECT_NE(run.out.find(not_registered), std::string::npos) << run.out;

    // A relative name, from the folder above, and with a trailing separator.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(site_.Path().parent_path());
    run = Convert({"--photo-source", site_.Path().filename().string() + "\\"});
    std::filesystem::current_path(before);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredPhotoSource(), folder + "\\");

    run = Convert({"--install-conduit", "--photo-source", "https://photos.example.test/me/"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredPhotoSource(), "https://photos.example.test/me/");
    EXPECT_EQ(Registrations(), Lines{"Qrth|Hesperin.dll|Hesperin|Hesperin|2"});
    EXPECT_EQ(run.out.find("not registered"), std::string::npos) << run.out;
    // Registered, a source stored alone says nothing more.
    run = Convert({"--photo-source", folder});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.find("not registered"), std::string::npos) << run.out;

    // An empty source clears the setting: the conduit's built-in address again.
    run = Convert({"--photo-source", ""});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(StoredPhotoSource(), std::nullopt);
}

// The conduit reads the source in the ANSI code page: a folder name in it is stored in it, one it cannot hold is
// refused rather than stored as another folder's name.
TEST_F(PhotoSourceOption, FolderNamesAreStoredInTheAnsiCodePage) {
    // The expected bytes hold for Windows-1252 only: another code page may lack the u-umlaut or be
    // able to hold the Cyrillic name.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not Windows-1252";
    const std::string parent = site_.Path().u8string() + "\\";
    std::filesystem::create_directory(std::filesystem::u8path(parent + "Fotos f\xC3\xBCr Oma"));
    RunResult run = Convert({"--photo-source", parent + "Fotos f\xC3\xBCr Oma"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The UTF-8 pair C3 BC is U+00FC (3 * 64 + 60 = 252), the single byte FC in Windows-1252.
    EXPECT_EQ(StoredPhotoSource(), parent + "Fotos f\xFCr Oma");

    // The folder really exists, so only its name can be the reason for the refusal.
    std::filesystem::create_directory(std::filesystem::u8path(parent + "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE"));
    run = Convert({"--photo-source", parent + "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("ANSI code page"), std::string::npos) << run.err;
    EXPECT_EQ(StoredPhotoSource(), parent + "Fotos f\xFCr Oma");
}

// Neither an existing folder nor an http(s) address: exit 2, nothing stored and nothing registered.
TEST_F(PhotoSourceOption, RefusesWhatTheConduitCannotUse) {
    const std::string file = site_.File("DIZA_04.PRC");
    std::ofstream(file) << "x";
    // A known value is stored first, so a refused source that overwrote or cleared the setting
    // would show.
    Convert({"--photo-source", "http://photos.example.test/kept"});
    // In order: a path with nothing there, a plain file, another scheme, two addresses without a
    // host, one with a space, one of 27 + 1100 = 1127 characters, and a 240-character name for
    // which no folder is made.
    const std::vector<std::string> refused = {
        site_.File("missing"),
        file,
        "ftp://photos.example.test/me",
        "http://",
        "http:///photo_sc",
        "http://photos.example.test/my photos",
        "http://photos.example.test/" + std::string(1100, 'a'),
        site_.File(std::string(240, 'f')),
    };
    for (const std::string& source : refused) {
        // With the install option as well, a bad source must also stop the registration.
        for (const bool install : {false, true}) {
            std::vector<std::string> args = {"--photo-source", source};
            if (install)
                args.insert(args.begin(), "--install-conduit");
            const RunResult run = Convert(args);
            EXPECT_EQ(run.code, 2) << source;
            EXPECT_NE(run.err.find("nothing was stored"), std::string::npos) << run.err;
            EXPECT_EQ(StoredPhotoSource(), "http://photos.example.test/kept") << source;
            EXPECT_TRUE(Registrations().empty()) << source;
        }
    }
    // The folder exists and would be accepted alone, so the exit code comes from the pairing with
    // removal.
    const RunResult together = Convert({"--remove-conduit", "--photo-source", site_.Path().string()});
    EXPECT_EQ(together.code, 2);
    EXPECT_NE(together.err.find("give it alone or with --install-conduit"), std::string::npos) << together.err;
}

}  // namespace
