// The web page association of the registry as a test sets it: HKEY_CLASSES_ROOT\.htm pointed at a file type of
// the test's own, through the registry store (the in-memory one natively, the real registry under Wine). Used by
// the tests of link_target and of CHyperLink.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry_store.h"
#include "ui/controls/link_target.h"

namespace testing_support {

constexpr char kPageType[] = "TavirelTest.Page";

// Writes the unnamed value of root\subkey (making the key), or only makes the key when data is null.
inline void SetDefaultValue(platform::RegistryRoot root,
                            const std::string& subkey,
                            platform::RegistryType type,
                            const void* data,
                            std::uint32_t size) {
    const platform::RegistryHandle key =
        platform::OpenRegistryKey(platform::GetRegistryRoot(root), subkey.c_str(), platform::kKeyAllAccess, true);
    ASSERT_NE(key, platform::kNoRegistryKey) << subkey;
    if (data) {
        EXPECT_TRUE(platform::WriteRegistryValue(key, nullptr, type, data, size)) << subkey;
    }
    platform::CloseRegistryKey(key);
}

inline void SetDefaultText(platform::RegistryRoot root, const std::string& subkey, const std::string& text) {
    SetDefaultValue(root, subkey, platform::RegistryType::String, text.c_str(),
                    static_cast<std::uint32_t>(text.size() + 1));
}

// HKEY_CLASSES_ROOT\.htm pointed at a file type of the test's own, with command as its open command (none: the
// type has no command); the previous file type comes back afterwards.
class ScopedPageAssociation {
  public:
    explicit ScopedPageAssociation(const std::optional<std::string>& command) {
        previous_ = link_target::QueryDefaultValue(platform::RegistryRoot::ClassesRoot, ".htm");
        SetDefaultText(platform::RegistryRoot::ClassesRoot, ".htm", kPageType);
        if (command)
            SetDefaultText(platform::RegistryRoot::ClassesRoot, std::string(kPageType) + "\\shell\\open\\command",
                           *command);
    }
    ScopedPageAssociation(const ScopedPageAssociation&) = delete;
    ScopedPageAssociation& operator=(const ScopedPageAssociation&) = delete;
    ~ScopedPageAssociation() {
        const platform::RegistryHandle root = platform::GetRegistryRoot(platform::RegistryRoot::ClassesRoot);
        platform::DeleteRegistryTree(root, kPageType);
        if (previous_) {
            SetDefaultText(platform::RegistryRoot::ClassesRoot, ".htm", *previous_);
        } else {
            const platform::RegistryHandle key =
                platform::OpenRegistryKey(root, ".htm", platform::kKeyAllAccess, false);
            if (key != platform::kNoRegistryKey) {
                platform::DeleteRegistryValue(key, nullptr);
                platform::CloseRegistryKey(key);
            }
        }
    }

  private:
    std::optional<std::string> previous_;
};

}  // namespace testing_support
