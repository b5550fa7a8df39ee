// The desktop sync software's Core folder named in the registry, with the stand-in Conduit Manager's files at hand,
// over a fixture built on DesktopFixture (tests/native/hotsync/desktop_fixture.h): shared by the tests of the
// conduit installer and of the Information page, which drive the same stand-in.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/registry_paths.h"
#include "support/conduit_manager_stand_in.h"

namespace testing_support {

template <typename Fixture>
class WithConduitManager : public Fixture {
  protected:
    using Lines = std::vector<std::string>;

    void SetUp() override {
        Fixture::SetUp();
        this->SetText(kPilotCoreKeyPath, "Path", this->CoreFolder());
    }

    // Puts a stand-in variant in the Core folder as CondMgr.dll, with a fresh call log and the given switches and
    // registrations.
    void PlaceConduitManager(const Lines& switches = {},
                             const Lines& registrations = {},
                             const char* variant = "CondMgr.dll") {
        ASSERT_TRUE(StandIn().Place(switches, registrations, variant)) << variant;
    }
    ConduitManagerStandIn StandIn() const { return ConduitManagerStandIn(this->CorePath()); }

    std::string Core(const std::string& name) const { return this->CorePath() + name; }
    std::string ConduitManager() const { return StandIn().Path(); }
    std::string Library() const { return Core("Hesperin.dll"); }
    Lines Calls() const { return StandIn().Calls(); }
    void ForgetCalls() const { StandIn().ForgetCalls(); }
    Lines Registrations() const { return StandIn().Registrations(); }
};

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace testing_support
