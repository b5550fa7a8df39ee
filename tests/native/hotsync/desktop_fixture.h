// A desktop sync software set up for one test: the Core key naming a temporary Core folder, its users.dat, and
// the registry cleaned before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotsync/file_path.h"
#include "platform/registry_store.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"
#include "support/temp_folder.h"
#include "support/users_dat_builder.h"

namespace testing_support {

class DesktopFixture : public ::testing::Test {
  public:
    void SetUp() override { CleanRegistry(); }
    void TearDown() override { CleanRegistry(); }

    static void CleanRegistry() {
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser),
                                     "Software\\U.S. Robotics");
    }

    // The Core folder without its closing separator.
    std::string CoreFolder() const {
        std::string path = core_.Path().string();
        while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
            path.pop_back();
        return path;
    }
    std::string CorePath() const { return CoreFolder() + kPathSeparator; }

    static void SetText(const char* keyPath, const char* name, const std::string& text) {
        CRegistryKey key(kCurrentUser, keyPath, true);
        ASSERT_TRUE(key.IsOpen());
        ASSERT_EQ(key.WriteString(text.c_str(), name), 0);
    }
    static void MakeKey(const char* keyPath) { ASSERT_TRUE(CRegistryKey(kCurrentUser, keyPath, true).IsOpen()); }

    // Points the Core key's "Path" at the Core folder and writes users.dat there.
    void Install(const std::vector<std::uint8_t>& usersDat, bool trailingSeparator = false) {
        SetText(kPilotCoreKeyPath, "Path", trailingSeparator ? CorePath() : CoreFolder());
        WriteBytes(CorePath() + "users.dat", usersDat);
    }

    TempFolder core_;
};

}  // namespace testing_support
