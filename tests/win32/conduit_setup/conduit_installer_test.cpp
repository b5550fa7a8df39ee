// The conduit installer against the stand-in CondMgr.dll in a temporary Core folder, under Wine. This program
// carries the built HesperinConduit.dll as its resource "DLL" 139, as the desktop program does.
#include "conduit_setup/conduit_installer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "native/hotsync/desktop_fixture.h"
#include "platform/system_text.h"
#include "support/conduit_setup_fixture.h"
#include "support/temp_folder.h"
#include "support/windows_program.h"

namespace {

using testing_support::BesideThisProgram;
using testing_support::ReadBytes;
using testing_support::ReadLines;
using testing_support::WriteBytes;
using testing_support::WriteLines;
using Lines = std::vector<std::string>;

const std::vector<std::uint8_t> kOlderLibrary = {'o', 'l', 'd', 'e', 'r', 0, 1, 2};
// After the creator, the fields follow the order of the four set calls: name, directory, file and
// priority.
const std::string kFullRegistration = "Qrth|Hesperin.dll|Hesperin|Hesperin|2";

using testing_support::Exists;

class ConduitInstallerTest : public testing_support::WithConduitManager<testing_support::DesktopFixture> {
  protected:
    // Runs an operation with the test holding one load of the stand-in itself: the library must still be loaded
    // afterwards (not released more than once) and gone once the test lets go (not kept).
    template <typename Operation>
    auto Released(Operation operation) {
        HMODULE held = LoadLibraryA(ConduitManager().c_str());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(held, nullptr);
        const auto result = operation();
        EXPECT_EQ(GetModuleHandleA(ConduitManager().c_str()), held) << "released more than once";
        FreeLibrary(held);
        EXPECT_EQ(GetModuleHandleA(ConduitManager().c_str()), nullptr) << "not released";
        return result;
    }

    InstallResult Install() {
        return Released([&] { return installer_.InstallConduit(); });
    }

    CConduitInstaller installer_;
};

TEST_F(ConduitInstallerTest, CorePathIsTheRegistryPathWithOneClosingSeparator) {
    struct Case {
        std::string value;
        bool found;
        std::string expected;
    };
    // Three characters of drive and 255 letters make 258. A separator makes 259 and the closing
    // zero 260, while folder259 would need 261.
    const std::string folder258 = "C:\\" + std::string(255, 'd');
    const std::string folder259 = folder258 + "e";
    const Case cases[] = {
        {"C:\\Palm", true, "C:\\Palm\\"},
        {"C:\\Palm\\", true, "C:\\Palm\\"},
        {folder258, true, folder258 + "\\"},  // 259 characters and the zero: exactly 260 bytes
        {folder259, false, ""},               // its "\" would not fit
        {folder259.substr(0, 258) + "\\", true, folder259.substr(0, 258) + "\\"},
        {std::string(300, 'x'), false, ""},  // does not even read into 260 bytes
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The long values look alike at the start, so the trace gives the length and only the
        // first 12 characters.
        SCOPED_TRACE("Path of " + std::to_string(c.value.size()) + " characters: " + c.value.substr(0, 12));
        SetText(kPilotCoreKeyPath, "Path", c.value);
        // At 400 bytes the buffer has room to spare, so a refusal comes from the 260-byte limit on
        // the path and not from the caller's size. The '#' shows whether a failed call wrote
        // anything.
        std::array<char, 400> out{};
        out[0] = '#';
        ASSERT_EQ(installer_.GetCorePath(out.data(), out.size()), c.found);
        EXPECT_EQ(std::string(out.data()), c.found ? c.expected : "#");
    }
}

TEST_F(ConduitInstallerTest, CorePathFailsWithoutKeyOrValueOrRoomAndLeavesTheBufferAlone) {
    std::array<char, MAX_PATH> out{};
    SetText(kPilotCoreKeyPath, "Path", "C:\\Palm");
    // "C:\Palm\" is 8 characters and needs 9 bytes with its zero, so this buffer is one byte
    // short.
    std::array<char, 8> small = {'k', 'e', 'e', 'p', '\0'};
    EXPECT_FALSE(installer_.GetCorePath(small.data(), small.size()));
    EXPECT_STREQ(small.data(), "keep");
    ASSERT_TRUE(installer_.GetConduitManagerPath(out.data(), out.size()));
    EXPECT_STREQ(out.data(), "C:\\Palm\\CondMgr.dll");

    // A Core path that fits, but not with CondMgr.dll after it.
    SetText(kPilotCoreKeyPath, "Path", "C:\\" + std::string(250, 'd'));
    // The folder is 253 characters and 254 with its separator, which fits. CondMgr.dll adds 11 and
    // makes 265, more than MAX_PATH holds.
    out[0] = '#';
    EXPECT_TRUE(installer_.GetCorePath(out.data(), out.size()));
    // The successful call above wrote the path over the marker, so it is set again before the call
    // that must fail.
    out[0] = '#';
    EXPECT_FALSE(installer_.GetConduitManagerPath(out.data(), out.size()));
    EXPECT_EQ(out[0], '#');

    // First the key without its value, then no key at all; the marker checked at the end must
    // survive all of these failures.
    CleanRegistry();
    MakeKey(kPilotCoreKeyPath);
    EXPECT_FALSE(installer_.GetCorePath(out.data(), out.size()));
    CleanRegistry();
    EXPECT_FALSE(installer_.GetCorePath(out.data(), out.size()));
    EXPECT_FALSE(installer_.GetConduitManagerPath(out.data(), out.size()));
    EXPECT_EQ(out[0], '#');
}

TEST_F(ConduitInstallerTest, PathWithClosingSeparatorFindsTheConduitManager) {
    SetText(kPilotCoreKeyPath, "Path", CorePath());
    PlaceConduitManager();
    EXPECT_EQ(Released([&] { return installer_.CheckConduitManager(); }), ConduitManagerCheck::NotRegistered);
}

TEST_F(ConduitInstallerTest, WithoutAConduitManagerEveryOperationSaysNoLibrary) {
    // No CondMgr.dll in the Core folder, a Core key without "Path", no Core key at all.
    const std::function<void()> setups[] = {
        [] {},
        [] {
            CleanRegistry();
            MakeKey(kPilotCoreKeyPath);
        },
        [] { CleanRegistry(); },
    };
    for (const auto& setup : setups) {
        setup();
        EXPECT_EQ(installer_.CheckConduitManager(), ConduitManagerCheck::NoLibrary);
        EXPECT_EQ(installer_.InstallConduit().outcome, InstallOutcome::NoLibrary);
        EXPECT_EQ(installer_.RemoveConduit(), RemoveOutcome::NoLibrary);
    }
    EXPECT_FALSE(Exists(Library()));
}

TEST_F(ConduitInstallerTest, PageCheckReadsVersionThenRegistration) {
    struct Case {
        const char* variant;
        Lines switches;
        Lines registrations;
        ConduitManagerCheck expected;
    };
    // The low half of the version decides, read as a signed number: 0x00030001 has 1 and is too
    // old despite its high half, 0xFFFF is -1, and 2 is enough. A missing version entry point
    // outweighs an existing registration, and a missing lookup entry point counts as not
    // registered.
    const Case cases[] = {
        {"CondMgr_without_CmGetLibVersion.dll", {}, {kFullRegistration}, ConduitManagerCheck::NoVersionEntry},
        {"CondMgr.dll", {"version 0x00030001"}, {kFullRegistration}, ConduitManagerCheck::OldVersion},
        {"CondMgr.dll", {"version 0x0000FFFF"}, {}, ConduitManagerCheck::OldVersion},  // low half is -1
        {"CondMgr.dll", {"version 0x00010002"}, {kFullRegistration}, ConduitManagerCheck::Registered},
        {"CondMgr.dll", {"version 0x00010002"}, {"Abcd|x|y|z|1"}, ConduitManagerCheck::NotRegistered},
        {"CondMgr_without_CmGetConduitByCreator.dll", {}, {kFullRegistration}, ConduitManagerCheck::NotRegistered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.switches.empty() ? "" : " " + c.switches[0]));
        PlaceConduitManager(c.switches, c.registrations, c.variant);
        EXPECT_EQ(Released([&] { return installer_.CheckConduitManager(); }), c.expected);
        // An old version ends the check, so the registration is not even looked up.
        if (c.expected == ConduitManagerCheck::OldVersion) {
            EXPECT_EQ(Calls(), Lines{"CmGetLibVersion"});
        }
    }
}

TEST_F(ConduitInstallerTest, InstallRegistersInOrderAndWritesTheBuiltConduit) {
    // The installer writes the library from this program's resource; the built file beside the
    // program is the independent copy to compare with.
    const std::vector<std::uint8_t> built = ReadBytes(BesideThisProgram("HesperinConduit.dll"));
    // Guards the comparison below, which two empty reads would also pass.
    ASSERT_GT(built.size(), 1000u);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older Hesperin.dll" : "into an empty Core folder");
        // The first pass leaves an installed library behind, so each pass starts by removing it.
        DeleteFileA(Library().c_str());
        if (older)
            WriteBytes(Library(), kOlderLibrary);
        PlaceConduitManager();

        const InstallResult result = Install();
        EXPECT_EQ(result.outcome, InstallOutcome::Installed);
        EXPECT_FALSE(result.undoEntryPointMissing);
        // The creator has to be registered before its fields are set, so the order of the calls is
        // compared too.
        EXPECT_EQ(Calls(), (Lines{"CmInstallCreator Qrth 0", "CmSetCreatorName Qrth Hesperin.dll",
                                  "CmSetCreatorDirectory Qrth Hesperin", "CmSetCreatorFile Qrth Hesperin",
                                  "CmSetCreatorPriority Qrth 2"}));
        EXPECT_EQ(Registrations(), Lines{kFullRegistration});
        EXPECT_EQ(ReadBytes(Library()), built);
        // The library is first written under this name beside the target, and nothing of it may
        // remain after success.
        EXPECT_FALSE(Exists(Library() + ".tmp"));
    }
    EXPECT_EQ(installer_.CheckConduitManager(), ConduitManagerCheck::Registered);
}

TEST_F(ConduitInstallerTest, AlreadyRegisteredSucceedsWithoutTouchingTheLibraryFile) {
    WriteBytes(Library(), kOlderLibrary);
    // The stand-in answers -1005 by itself for a registered creator, and when told to.
    const Lines switchesCases[] = {{}, {"install-result -1005"}};
    for (const Lines& switches : switchesCases) {
        // The existing registration differs from the installer's own in every field after the
        // creator, so a set step run by mistake would show.
        PlaceConduitManager(switches, {"Qrth|Old.dll|Old|Old|5"});
        EXPECT_EQ(Install().outcome, InstallOutcome::AlreadyRegistered);
        EXPECT_EQ(Calls(), Lines{"CmInstallCreator Qrth 0"});
        EXPECT_EQ(Registrations(), Lines{"Qrth|Old.dll|Old|Old|5"});
        EXPECT_EQ(ReadBytes(Library()), kOlderLibrary);
    }
}

TEST_F(ConduitInstallerTest, RefusedInstallRunsNoSetStepAndWritesNothing) {
    // Any refusal other than -1005 is a failure. Nothing was registered, so the call list must
    // show no removal either.
    PlaceConduitManager({"install-result -7"});
    const InstallResult result = Install();
    EXPECT_EQ(result.outcome, InstallOutcome::InstallRefused);
    EXPECT_FALSE(result.undoEntryPointMissing);
    EXPECT_EQ(Calls(), Lines{"CmInstallCreator Qrth 0"});
    EXPECT_TRUE(Registrations().empty());
    EXPECT_FALSE(Exists(Library()));
}

TEST_F(ConduitInstallerTest, MissingInstallEntryPointRemovesFirst) {
    PlaceConduitManager({}, {kFullRegistration}, "CondMgr_without_CmSetCreatorFile.dll");
    const InstallResult result = Install();
    EXPECT_EQ(result.outcome, InstallOutcome::MissingEntryPoint);
    EXPECT_FALSE(result.undoEntryPointMissing);
    // CmInstallCreator is missing from the calls although this variant lacks only
    // CmSetCreatorFile: the entry points are all looked up before the first one is used. The
    // removal still runs and clears the earlier registration.
    EXPECT_EQ(Calls(), Lines{"CmRemoveConduitByCreatorID Qrth"});
    EXPECT_TRUE(Registrations().empty());
    EXPECT_FALSE(Exists(Library()));
}

TEST_F(ConduitInstallerTest, FailingSetStepStopsThereAndRemovesTheRegistration) {
    const Lines steps = {"CmSetCreatorName Qrth Hesperin.dll", "CmSetCreatorDirectory Qrth Hesperin",
                         "CmSetCreatorFile Qrth Hesperin", "CmSetCreatorPriority Qrth 2"};
    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        // Cuts the step at its first space, as the switch takes the entry point's name alone.
        const std::string entry = steps[failing].substr(0, steps[failing].find(' '));
        SCOPED_TRACE(entry);
        PlaceConduitManager({"fail " + entry});
        const InstallResult result = Install();
        EXPECT_EQ(result.outcome, InstallOutcome::SetStepFailed);
        EXPECT_FALSE(result.undoEntryPointMissing);
        Lines expected = {"CmInstallCreator Qrth 0"};
        // The failing step is recorded as well, hence the + 1. With failing at 1, the name and
        // directory steps are expected, followed by the removal.
        expected.insert(expected.end(), steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failing) + 1);
        expected.push_back("CmRemoveConduitByCreatorID Qrth");
        EXPECT_EQ(Calls(), expected);
        EXPECT_TRUE(Registrations().empty());
        EXPECT_FALSE(Exists(Library()));
    }
}

TEST_F(ConduitInstallerTest, UndoWithoutRemovalEntryPointIsReported) {
    PlaceConduitManager({"fail CmSetCreatorPriority"}, {}, "CondMgr_without_CmRemoveConduitByCreatorID.dll");
    const InstallResult result = Install();
    EXPECT_EQ(result.outcome, InstallOutcome::SetStepFailed);
    EXPECT_TRUE(result.undoEntryPointMissing);
    // With no entry point to undo it, the half-made registration stays, its priority still 0
    // because that step failed.
    EXPECT_EQ(Registrations(), Lines{"Qrth|Hesperin.dll|Hesperin|Hesperin|0"});
}

TEST_F(ConduitInstallerTest, UnwritableLibraryKeepsTheRegistrationAndTheOlderFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& library)> block;
        std::function<void(const std::string& library)> unblock;
    };
    // Shared by reference between the second case's block and unblock, which open and close the
    // same handle.
    HANDLE held = INVALID_HANDLE_VALUE;
    const Case cases[] = {
        {"a folder in the way of the file written beside",
         [](const std::string& library) { ASSERT_TRUE(CreateDirectoryA((library + ".tmp").c_str(), nullptr)); },
         [](const std::string& library) { RemoveDirectoryA((library + ".tmp").c_str()); }},
        {"the older file held open without sharing",
         [&held](const std::string& library) {
             // A share mode of 0 keeps others from opening, replacing or deleting the file while
             // the handle is open.
             held =
                 CreateFileA(library.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&held](const std::string&) { CloseHandle(held); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Library(), kOlderLibrary);
        PlaceConduitManager();
        c.block(Library());
        const InstallResult result = Install();
        // Unblocked before the checks, because the older file cannot be read while it is held, and
        // the folder in the way would itself count as a leftover .tmp.
        c.unblock(Library());
        EXPECT_EQ(result.outcome, InstallOutcome::LibraryNotWritten);
        EXPECT_FALSE(Exists(Library() + ".tmp"));
        // The registration was complete before the file failed, so it has to be taken back as the
        // last call.
        EXPECT_EQ(Calls().back(), "CmRemoveConduitByCreatorID Qrth");
        EXPECT_TRUE(Registrations().empty());
        EXPECT_EQ(ReadBytes(Library()), kOlderLibrary);
    }
}

TEST_F(ConduitInstallerTest, ExtractionNeedsACorePath) {
    CleanRegistry();
    EXPECT_FALSE(installer_.ExtractConduitLibrary());
    SetText(kPilotCoreKeyPath, "Path", CoreFolder());
    EXPECT_TRUE(installer_.ExtractConduitLibrary());
    EXPECT_EQ(ReadBytes(Library()), ReadBytes(BesideThisProgram("HesperinConduit.dll")));
}

// A Core folder whose name has Latin-1 letters, made and named through the ANSI calls only: the Conduit Manager is
// loaded from it and the conduit written into it as the code page spells the name.
TEST_F(ConduitInstallerTest, CoreFolderWithLatinOneLettersTakesTheConduit) {
    const wchar_t wide[] = L"Sync-Caf\u00e9-J\u00fcrgen";
    char name[MAX_PATH] = {};
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a code page lacking these letters could quietly turn them into
    // plain ones, and lossy would not tell.
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, name, sizeof name, nullptr, &lossy) <= 0 || lossy)
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no Latin-1 letters";
    const std::string core = CorePath() + name;
    ASSERT_TRUE(CreateDirectoryA(core.c_str(), nullptr)) << GetLastError();
    SetText(kPilotCoreKeyPath, "Path", core);
    const testing_support::ConduitManagerStandIn standIn(core + "\\");
    ASSERT_TRUE(standIn.Place());

    EXPECT_EQ(installer_.InstallConduit().outcome, InstallOutcome::Installed);
    EXPECT_EQ(standIn.Registrations(), Lines{kFullRegistration});
    // ReadBytes takes UTF-8, while the installer was given the folder in the ANSI code page.
    EXPECT_EQ(ReadBytes(platform::AnsiToUtf8(core) + "\\Hesperin.dll"),
              ReadBytes(BesideThisProgram("HesperinConduit.dll")));
    for (const char* file :
         {"Hesperin.dll", "CondMgr.dll", "condmgr-calls.txt", "condmgr-switches.txt", "condmgr-registrations.txt"})
        DeleteFileA((core + "\\" + file).c_str());
    RemoveDirectoryA(core.c_str());
}

TEST_F(ConduitInstallerTest, RemovalUnregistersAndLeavesTheLibraryFile) {
    WriteBytes(Library(), kOlderLibrary);
    // The second creator's registration must survive, which shows that only the conduit's own is
    // removed.
    PlaceConduitManager({}, {"Abcd|x|y|z|1", kFullRegistration});
    EXPECT_EQ(Released([&] { return installer_.RemoveConduit(); }), RemoveOutcome::Removed);
    EXPECT_EQ(Calls(), Lines{"CmRemoveConduitByCreatorID Qrth"});
    EXPECT_EQ(Registrations(), Lines{"Abcd|x|y|z|1"});
    EXPECT_EQ(ReadBytes(Library()), kOlderLibrary);

    // Without the removal entry point the operation reports it and the registration stays as it
    // was.
    PlaceConduitManager({}, {kFullRegistration}, "CondMgr_without_CmRemoveConduitByCreatorID.dll");
    EXPECT_EQ(Released([&] { return installer_.RemoveConduit(); }), RemoveOutcome::MissingEntryPoint);
    EXPECT_EQ(Registrations(), Lines{kFullRegistration});
}

}  // namespace
