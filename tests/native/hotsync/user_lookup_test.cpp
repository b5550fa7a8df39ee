// What the command line uses to name users and temporary files.
#include "hotsync/user_lookup.h"

#include <gtest/gtest.h>

#include <array>

#include "hotsync/file_path.h"
#include "hotsync/safe_file_name.h"
#include "support/users_dat_builder.h"

namespace {

using testing_support::User;
using testing_support::UsersDatBuilder;
using testing_support::UsersDatUser;

// Covers the text side of the user list: finding a user from what was typed, printing one line for
// a user, and making text fit for a terminal or a file name. The lists are built from bytes in
// memory with a relative Core folder, so no registry or disk is involved. Escaping applies to what
// is shown, while lookups go on using the name as stored.
const char kCore[] = "core";

TEST(UserLookupTest, NameFirstThenIndex) {
    // A user named "0" must win over index 0; "1" then names user 1 by index.
    auto bytes = UsersDatBuilder()
                     .Add(User(5, "Alice", "a"))
                     .Add(User(6, "0", "b"))
                     .Add(User(7, "Carol", "c"))
                     .Count(4)  // the fourth record is not there
                     .Bytes();
    CHotSyncUserList list(bytes.data(), bytes.size(), kCore);
    // The number must consist of digits alone, so "-1", "1x" and " 1" fail, while leading zeros
    // are fine. "3" lies below the count of 4 but has no record behind it. "99999" is too large
    // for a 16-bit index and "123456789012" even for 32 bits, and neither may wrap round to a
    // valid one.
    const std::pair<const char*, std::int16_t> cases[] = {
        {"Alice", 0}, {"0", 1},   {"1", 1},   {"2", 2},      {"002", 2},           {"3", -1}, {"alice", -1}, {"", -1},
        {"-1", -1},   {"1x", -1}, {" 1", -1}, {"99999", -1}, {"123456789012", -1},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(FindUser(list, text), index) << '"' << text << '"';
}

TEST(UserLookupTest, ListingLineHasIndexIdNameAndInstallFolder) {
    // The second user's folder ".." gives no install path, so there is no complete line to print
    // for index 1.
    auto bytes = UsersDatBuilder().Add(User(-7, "Alice Smith", "SmithA")).Add(User(8, "Bad", "..")).Bytes();
    CHotSyncUserList list(bytes.data(), bytes.size(), kCore);
    // A marker text: on failure the caller's string must keep what it had, with no half-built line
    // in it.
    std::string line = "unchanged";
    ASSERT_TRUE(FormatUserLine(list, 0, line));
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(line, "0\t-7\tAlice Smith\tcore" + sep + "SmithA" + sep + "install" + sep);
    line = "unchanged";
    EXPECT_FALSE(FormatUserLine(list, 1, line));
    EXPECT_FALSE(FormatUserLine(list, 2, line));
    EXPECT_EQ(line, "unchanged");
}

TEST(UserLookupTest, ControlCharactersAreEscapedForShowing) {
    // Strings with an explicit length can hold a zero byte, which would otherwise end them early.
    // The letter 0xFC is negative as a signed char, so a plain comparison with the space character
    // would wrongly escape it.
    const std::pair<std::string, std::string> cases[] = {
        {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
        {std::string("\x1b[2J\x07\x7f\x01\x1f", 8), "\\x1B[2J\\x07\\x7F\\x01\\x1F"},
        {std::string("z\0z", 3), "z\\x00z"},
        {"C:\\Core\\J\xfcrgen ~", "C:\\Core\\J\xfcrgen ~"},  // separators and code-page letters stay
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(EscapeControlCharacters(text), shown) << shown;
}

// A name that would break the tab-separated line or drive the terminal is shown escaped; the list keeps it whole.
TEST(UserLookupTest, ListingLineEscapesNameAndFolder) {
    const std::string hostile = "Eve\tx\ny\x1b]0;\x07";
    auto bytes = UsersDatBuilder().Add(User(3, hostile, "E\tF")).Bytes();
    CHotSyncUserList list(bytes.data(), bytes.size(), kCore);
    std::string line;
    ASSERT_TRUE(FormatUserLine(list, 0, line));
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(line, "0\t3\tEve\\tx\\ny\\x1B]0;\\x07\tcore" + sep + "E\\tF" + sep + "install" + sep);
    std::array<char, 32> name{};
    ASSERT_EQ(list.GetName(0, name.data(), name.size()), 0);
    EXPECT_EQ(name.data(), hostile);
    // The lookup takes the raw name; the escaped form from the listing is a different text.
    EXPECT_EQ(FindUser(list, hostile), 0);
}

TEST(SafeFileNameTest, CharactersWindowsRefusesBecomeUnderscores) {
    // The length 12 in the fourth case takes in the literal's terminator, hence four underscores
    // at the end for 0x01, 0x1F, 0x7F and the zero byte. Device names get an underscore in front
    // even with an extension or a trailing space and in any case of letters, but longer words such
    // as "CONSOLE" and "LPT10" do not.
    const std::pair<std::string, std::string> cases[] = {
        {"My Photo", "My Photo"},
        {"..\\..\\Windows\\x", ".._.._Windows_x"},
        {"a/b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {std::string("tab\there\x01\x1f\x7f", 12), "tab_here____"},
        {"C:\\boot", "C__boot"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1 ", "_Com1 "},
        {"CONSOLE", "CONSOLE"},
        {"LPT10", "LPT10"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},  // letters of any script stay as typed
        {"", ""},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(MakeSafeFileName(title), name) << title;
}

}  // namespace
