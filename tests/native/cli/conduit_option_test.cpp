// tavirel-convert --install-conduit and --remove-conduit under Wine, against the stand-in Conduit Manager in a
// temporary Core folder. This test program carries the built conduit as its resource, as tavirel-convert.exe does.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "native/cli/run_convert.h"
#include "native/hotsync/desktop_fixture.h"
#include "support/conduit_manager_stand_in.h"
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
    std::ofstream(CorePath() + "condmgr-switches.txt") << "fail CmSetCreatorPriority\n";
    const RunResult refused = Convert({"--install-conduit"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("could not record the conduit's settings"), std::string::npos) << refused.err;
    EXPECT_TRUE(Registrations().empty());

    std::ofstream(CorePath() + "condmgr-switches.txt") << "version 1\n";
    const RunResult old = Convert({"--install-conduit"});
    EXPECT_EQ(old.code, 1);
    EXPECT_NE(old.err.find("version 2.0 or later is required"), std::string::npos) << old.err;

    CleanRegistry();
    for (const char* option : {"--install-conduit", "--remove-conduit"}) {
        const RunResult missing = Convert({option});
        EXPECT_EQ(missing.code, 1) << option;
        EXPECT_NE(missing.err.find("no Conduit Manager"), std::string::npos) << missing.err;
    }
}

}  // namespace
