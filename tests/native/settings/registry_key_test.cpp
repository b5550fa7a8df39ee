// CRegistryKey over the registry store: the in-memory one natively, the real registry under Wine.
#include "settings/registry_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "settings/registry_paths.h"

namespace {

constexpr char kTestKey[] = "Software\\Korvane\\TavirelTest";

class RegistryKeyTest : public ::testing::Test {
  protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        for (auto root : {platform::RegistryRoot::CurrentUser, platform::RegistryRoot::ClassesRoot,
                          platform::RegistryRoot::LocalMachine})
            platform::DeleteRegistryTree(platform::GetRegistryRoot(root), "Software\\Korvane");
    }
};

TEST_F(RegistryKeyTest, OpenOnlyLeavesAMissingKeyMissing) {
    {
        CRegistryKey key(kCurrentUser, kSettingsKeyPath, false);
        EXPECT_FALSE(key.IsOpen());
        std::uint32_t mode = 1;
        EXPECT_EQ(key.ReadNumber(mode, "mode"), 1);
        EXPECT_EQ(mode, 1u);
        EXPECT_EQ(key.WriteDword(5, "mode"), 1);
    }
    EXPECT_FALSE(CRegistryKey(kCurrentUser, kSettingsKeyPath, false).IsOpen());
}

// First run: the defaults stand; saving then creates the key with its values.
TEST_F(RegistryKeyTest, CreateMakesTheKeyAndItsValuesLast) {
    {
        CRegistryKey key(kCurrentUser, kSettingsKeyPath, true);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ(key.WriteDword(0, "topmost"), 0);
        EXPECT_EQ(key.WriteDword(200, "contrast"), 0);
    }
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, false);
    ASSERT_TRUE(key.IsOpen());
    std::uint32_t topmost = 1;
    std::uint32_t contrast = 127;
    EXPECT_EQ(key.ReadNumber(topmost, "topmost"), 0);
    EXPECT_EQ(key.ReadNumber(contrast, "Contrast"), 0);  // names match without regard to case
    EXPECT_EQ(topmost, 0u);
    EXPECT_EQ(contrast, 200u);
}

TEST_F(RegistryKeyTest, RootIndexesOutsideZeroToTwoOpenNothing) {
    for (int index : {kClassesRoot, kCurrentUser, kLocalMachine})
        EXPECT_TRUE(CRegistryKey(index, kTestKey, true).IsOpen()) << index;
    for (int index : {3, -1, 100}) {
        CRegistryKey key(index, kTestKey, true);
        EXPECT_FALSE(key.IsOpen()) << index;
        EXPECT_EQ(key.GetHandle(), platform::kNoRegistryKey);
    }
}

TEST_F(RegistryKeyTest, MissingValueFailsAndKeepsTheBuffer) {
    CRegistryKey key(kCurrentUser, kTestKey, true);
    ASSERT_TRUE(key.IsOpen());
    std::array<char, 8> text = {'k', 'e', 'e', 'p', '\0'};
    EXPECT_EQ(key.ReadText(text.data(), text.size(), "absent"), 1);
    EXPECT_STREQ(text.data(), "keep");
    EXPECT_EQ(key.DeleteValue("absent"), 1);
}

// Each text read into a 6-byte buffer followed by a guard, to see that nothing lands past capacity.
TEST_F(RegistryKeyTest, TextReadsStayInsideTheBufferAndEndTerminated) {
    struct Case {
        const char* stored;
        bool withZero;  // stored by WriteString (with its zero) or as text without its zero
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"abcde", true, 0, "abcde"},   // exactly fills the buffer with its zero
        {"abcdef", true, 1, "prior"},  // one byte too long: a failed read, the default stays
        {"a much longer text", true, 1, "prior"},
        {"abcde", false, 0, "abcde"},   // no zero stored: terminated on reading
        {"abcdef", false, 1, "prior"},  // no zero stored and no room to add one
        {"", true, 0, ""},
#ifdef _WIN32
        // Code-page letters are read as UTF-8, which must fit: été takes five bytes, étéà seven.
        {"\xe9t\xe9", true, 0, "\xc3\xa9t\xc3\xa9"},
        {"\xe9t\xe9\xe0", true, 1, "prior"},
#else
        // The stand-in store keeps its bytes.
        {"\xe9t\xe9\xe0\xfc", true, 0, "\xe9t\xe9\xe0\xfc"},
#endif
    };
    CRegistryKey key(kCurrentUser, kTestKey, true);
    ASSERT_TRUE(key.IsOpen());
    for (const Case& c : cases) {
        if (c.withZero)
            ASSERT_EQ(key.WriteString(c.stored, "text"), 0);
        else
            ASSERT_TRUE(platform::WriteRegistryValue(key.GetHandle(), "text", platform::RegistryType::String, c.stored,
                                                     static_cast<std::uint32_t>(std::strlen(c.stored))));
        std::array<char, 8> buffer = {'p', 'r', 'i', 'o', 'r', '\0', '#', '#'};
        EXPECT_EQ(key.ReadText(buffer.data(), 6, "text"), c.result) << c.stored;
        EXPECT_STREQ(buffer.data(), c.expected) << c.stored;
        EXPECT_EQ(buffer[6], '#') << c.stored;
        EXPECT_EQ(buffer[7], '#') << c.stored;
    }
}

// A number or bytes that happen to spell a text are still no text; ReadValue copies any type byte for byte.
TEST_F(RegistryKeyTest, OnlyTextValuesReadAsText) {
    CRegistryKey key(kCurrentUser, kTestKey, true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(key.WriteDword(0x00636261, "number"), 0);
    ASSERT_EQ(key.WriteBinary("abc", 4, "bytes"), 0);
    ASSERT_EQ(key.WriteBinary(std::string(40, 'x').c_str(), 40, "long bytes"), 0);
    ASSERT_TRUE(
        platform::WriteRegistryValue(key.GetHandle(), "expand", platform::RegistryType::ExpandString, "%TEMP%", 7));
    struct Case {
        const char* name;
        CRegistryKey::TextRead read;
        const char* expected;
    };
    const Case cases[] = {
        {"number", CRegistryKey::TextRead::NotText, "prior"},     {"bytes", CRegistryKey::TextRead::NotText, "prior"},
        {"long bytes", CRegistryKey::TextRead::NotText, "prior"},  // larger than the buffer as well
        {"expand", CRegistryKey::TextRead::Done, "%TEMP%"},       {"absent", CRegistryKey::TextRead::Missing, "prior"},
    };
    for (const Case& c : cases) {
        std::array<char, 8> text = {'p', 'r', 'i', 'o', 'r', '\0'};
        EXPECT_EQ(key.ReadTextValue(text.data(), text.size(), c.name), c.read) << c.name;
        EXPECT_EQ(key.ReadText(text.data(), text.size(), c.name), c.read == CRegistryKey::TextRead::Done ? 0 : 1)
            << c.name;
        EXPECT_STREQ(text.data(), c.expected) << c.name;
    }

    std::uint32_t number = 0;
    EXPECT_EQ(key.ReadNumber(number, "number"), 0);
    EXPECT_EQ(number, 0x00636261u);
    const std::array<std::uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(key.WriteBinary(bytes.data(), bytes.size(), "bytes"), 0);
    number = 7;
    EXPECT_EQ(key.ReadNumber(number, "bytes"), 1);  // 6 bytes do not fit a number
    EXPECT_EQ(number, 7u);
    std::array<std::uint8_t, 6> back{};
    EXPECT_EQ(key.ReadValue(back.data(), back.size(), "bytes"), 0);
    EXPECT_EQ(back, bytes);

    EXPECT_EQ(key.DeleteValue("BYTES"), 0);
    EXPECT_EQ(key.ReadValue(back.data(), back.size(), "bytes"), 1);
}

TEST_F(RegistryKeyTest, UnnamedValueIsReadAsText) {
    CRegistryKey key(kCurrentUser, kTestKey, true);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(key.WriteString("default text", ""), 0);
    std::array<char, 32> text{};
    EXPECT_EQ(key.ReadValue(text.data(), text.size(), nullptr), 0);
    EXPECT_STREQ(text.data(), "default text");
}

}  // namespace
