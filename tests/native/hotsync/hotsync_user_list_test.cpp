// CHotSyncUserList: finding and reading users.dat, and walking its records whatever the bytes say.
#include "hotsync/hotsync_user_list.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "hotsync/user_lookup.h"
#include "native/hotsync/desktop_fixture.h"

namespace {

using testing_support::User;
using testing_support::UsersDatBuilder;
using testing_support::UsersDatUser;

// Checks how a user list is loaded and how its records are reached by index. Some tests use
// Install to put users.dat and the registry "Path" in place and then let the default constructor
// find them; others hand the bytes, their length and a Core folder straight to the second
// constructor. Records vary in length, so reaching one user depends on measuring the users before
// it correctly. Loading errors make the whole list invalid with a stated failure, while a broken
// record in a loaded list fails for the indexes that cannot be reached. The helpers turn a failed
// call into "<failed>", so one comparison covers result and text.
std::string Name(const CHotSyncUserList& list, std::int16_t index) {
    std::array<char, 32> name{};
    return list.GetName(index, name.data(), name.size()) == 0 ? name.data() : "<failed>";
}

// Gives the folder path as text or "<failed>". The returned std::string takes its copy before the
// local buffer goes out of scope.
std::string UserFolder(const CHotSyncUserList& list, std::int16_t index) {
    std::array<char, 260> path{};
    return list.GetUserFolderPath(index, path.data(), path.size()) == 0 ? path.data() : "<failed>";
}

// One positive and one negative id, so a reader that treats ids as unsigned is noticed at index 1.
std::vector<std::uint8_t> TwoUsers() {
    return UsersDatBuilder().Add(User(11, "Alice", "AliceF")).Add(User(-22, "Bob", "BobF")).Bytes();
}

class UserListTest : public testing_support::DesktopFixture {};

TEST_F(UserListTest, ReadsUsersInFileOrder) {
    // Install has to come before the list is constructed, because the default constructor does the
    // reading.
    Install(TwoUsers());
    CHotSyncUserList list;
    ASSERT_TRUE(list.IsValid());
    EXPECT_EQ(list.GetFailure(), UserListFailure::None);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetId(0), 11);
    EXPECT_EQ(list.GetId(1), -22);
    EXPECT_EQ(Name(list, 0), "Alice");
    EXPECT_EQ(Name(list, 1), "Bob");
    std::array<char, 32> folder{};
    EXPECT_EQ(list.GetFolder(1, folder.data(), folder.size()), 0);
    EXPECT_STREQ(folder.data(), "BobF");
    EXPECT_EQ(DescribeUserListFailure(list), "");
}

// "Path" with and without its closing separator gives the same folders, never a doubled separator.
TEST_F(UserListTest, CoreFolderGetsOneSeparator) {
    // CorePath() ends in a separator whichever form is stored, so the same expected strings serve
    // both rounds.
    for (bool trailing : {false, true}) {
        Install(TwoUsers(), trailing);
        CHotSyncUserList list;
        ASSERT_TRUE(list.IsValid());
        EXPECT_EQ(std::string(list.GetCorePath()), CorePath());
        EXPECT_EQ(UserFolder(list, 0), CorePath() + "AliceF" + kPathSeparator);
        std::array<char, 260> install{};
        ASSERT_EQ(list.GetInstallFolderPath(1, install.data(), install.size()), 0);
        EXPECT_EQ(std::string(install.data()), CorePath() + "BobF" + kPathSeparator + "install" + kPathSeparator);
    }
}

TEST_F(UserListTest, UnreadableListNamesWhatIsMissing) {
    struct Case {
        const char* what;
        // The fixture is passed in as an argument, which lets the table hold plain lambdas that
        // capture nothing and run later, one for each round of the loop.
        std::function<void(UserListTest&)> prepare;
        UserListFailure failure;
        const char* named;  // part of the message
    };
    // In the 250-character case the value is short enough to be read, but a separator and the nine
    // characters of "users.dat" bring the full path to 260. The 300-character case fails earlier,
    // on the value itself. Both must end in the same failure.
    const Case cases[] = {
        {"no Core key", [](UserListTest&) {}, UserListFailure::NoCoreKey, "Pilot Desktop\\Core"},
        {"no Path value", [](UserListTest&) { MakeKey(kPilotCoreKeyPath); }, UserListFailure::NoPathValue, "\"Path\""},
        {"empty Path value", [](UserListTest&) { SetText(kPilotCoreKeyPath, "Path", ""); },
         UserListFailure::NoPathValue, "\"Path\""},
        {"Path too long for users.dat",
         [](UserListTest&) { SetText(kPilotCoreKeyPath, "Path", std::string(250, 'x')); }, UserListFailure::PathTooLong,
         "too long"},
        {"Path longer than its buffer",
         [](UserListTest&) { SetText(kPilotCoreKeyPath, "Path", std::string(300, 'x')); }, UserListFailure::PathTooLong,
         "too long"},
        {"no users.dat", [](UserListTest& t) { SetText(kPilotCoreKeyPath, "Path", t.CoreFolder()); },
         UserListFailure::NoUsersFile, "users.dat"},
        {"users.dat is a folder",
         [](UserListTest& t) {
             SetText(kPilotCoreKeyPath, "Path", t.CoreFolder());
             // A folder with the right name must not pass for the file, so the name alone is not
             // enough to get past this step.
             std::filesystem::create_directory(t.CorePath() + "users.dat");
         },
         UserListFailure::NoUsersFile, "users.dat"},
        {"header cut short", [](UserListTest& t) { t.Install(std::vector<std::uint8_t>(12, 0)); },
         UserListFailure::UsersFileTooShort, "users.dat"},
        {"empty users.dat", [](UserListTest& t) { t.Install({}); }, UserListFailure::UsersFileTooShort, "users.dat"},
        // A "Path" that is no text is as good as none, whatever its bytes spell.
        {"Path a number",
         [](UserListTest&) {
             // An ASSERT inside a lambda leaves just the lambda. If the write fails, the loop
             // still goes on to check this case.
             ASSERT_EQ(CRegistryKey(kCurrentUser, kPilotCoreKeyPath, true).WriteDword(0x2F, "Path"), 0);
         },
         UserListFailure::PathNotText, "not text"},
        {"Path as bytes",
         [](UserListTest& t) {
             // users.dat is there, so only the value's type stands between the list and its folder.
             t.Install(TwoUsers());
             const std::string folder = t.CoreFolder();
             // The added 1 stores the terminator too, so the bytes equal those of a valid text
             // value and the registry type is the one difference.
             ASSERT_EQ(CRegistryKey(kCurrentUser, kPilotCoreKeyPath, true)
                           .WriteBinary(folder.c_str(), static_cast<std::uint32_t>(folder.size() + 1), "Path"),
                       0);
         },
         UserListFailure::PathNotText, "\"Path\""},
        // A negative count is damage, not an empty list.
        {"count 0xFFFF", [](UserListTest& t) { t.Install(UsersDatBuilder().Add(User(1, "A", "a")).Count(-1).Bytes()); },
         UserListFailure::UsersFileDamaged, "users.dat is damaged"},
        {"count 0x8000",
         [](UserListTest& t) { t.Install(UsersDatBuilder().Add(User(1, "A", "a")).Count(-32768).Bytes()); },
         UserListFailure::UsersFileDamaged, "negative"},
        {"2048 bytes of 0xFF", [](UserListTest& t) { t.Install(std::vector<std::uint8_t>(2048, 0xFF)); },
         UserListFailure::UsersFileDamaged, "users.dat is damaged"},
    };
    for (const Case& c : cases) {
        // Each case starts from nothing. Without this, a key or file left by the case before could
        // hide the failure that is expected now.
        CleanRegistry();
        // remove_all copes with users.dat being a file, a folder or absent, and the cases above
        // leave all three behind.
        std::filesystem::remove_all(CorePath() + "users.dat");
        c.prepare(*this);
        CHotSyncUserList list;
        EXPECT_FALSE(list.IsValid()) << c.what;
        // An invalid list reports no users, even where the damaged header claimed some, so a loop
        // over the count does nothing.
        EXPECT_EQ(list.GetCount(), 0) << c.what;
        EXPECT_EQ(list.GetFailure(), c.failure) << c.what;
        // The message is checked for a telling part and not word for word, so its wording can
        // change as long as it still names the cause.
        EXPECT_NE(DescribeUserListFailure(list).find(c.named), std::string::npos)
            << c.what << ": " << DescribeUserListFailure(list);
        EXPECT_EQ(Name(list, 0), "<failed>") << c.what;
    }
}

// A reader that skips a wrong amount after some tag loses its place and misreads the second user.
TEST_F(UserListTest, EachTagKindIsSkippedByItsOwnSize) {
    // 0xFFFF gets most of the attention because such a tag is followed by data of another size
    // than the rest. 0xFFFE and 0x00FF are near misses that must be treated as ordinary tags, and
    // the last list mixes both kinds in one record.
    const std::vector<std::vector<std::uint16_t>> tagLists = {
        {}, {0x0000}, {0xFFFF}, {0x1234}, {0x0001, 0xFFFE}, {0xFFFF, 0x0000, 0x00FF, 0xFFFF, 0x0000}};
    for (const auto& first : tagLists) {
        // Six first lists times two second lists give twelve records. An error in one list cannot
        // be hidden by an empty list in the other place, since the pairs with both filled are
        // covered too.
        for (const auto& second : {std::vector<std::uint16_t>{}, std::vector<std::uint16_t>{0xFFFF, 0x0042}}) {
            UsersDatUser tagged = User(1, "Tagged", "T");
            // Five nonzero bytes of block data: a reader that forgets to skip them takes them for
            // tags or for the next record.
            tagged.block = {9, 8, 7, 6, 5};
            tagged.firstTags = first;
            tagged.secondTags = second;
            auto bytes = UsersDatBuilder().Add(tagged).Add(User(2, "Next", "N")).Bytes();
            CHotSyncUserList list(bytes.data(), bytes.size(), CoreFolder().c_str());
            // The checks look at the second user because its position depends on the full size of
            // the first record.
            EXPECT_EQ(list.GetId(1), 2) << first.size() << "/" << second.size();
            EXPECT_EQ(Name(list, 1), "Next") << first.size() << "/" << second.size();
        }
    }
}

TEST_F(UserListTest, NamesAreCutAndTerminatedInTheirField) {
    // 31 characters are the longest name kept whole, since the field has 32 bytes with the
    // terminator.
    const std::string name31(31, 'n');
    // Read as a signed byte, 255 would be -1 and the walk would go wrong at the third user.
    const std::string name255(255, 'm');  // the length byte is unsigned
    auto bytes = UsersDatBuilder()
                     .Add(User(1, name31, "F"))
                     .Add(User(2, name31 + "overflow", "G"))
                     .Add(User(3, name255, "H"))
                     .Add(User(4, "After", "I"))
                     .Bytes();
    CHotSyncUserList list(bytes.data(), bytes.size(), CoreFolder().c_str());
    EXPECT_EQ(Name(list, 0), name31);
    EXPECT_EQ(Name(list, 1), name31);
    EXPECT_EQ(Name(list, 2), std::string(31, 'm'));
    // The name is cut to 31 characters, but the walk must still step over all 255 bytes in the
    // file. Finding folder "H" and then the user "After" proves that it does.
    EXPECT_EQ(UserFolder(list, 2), CorePath() + "H" + kPathSeparator);
    EXPECT_EQ(Name(list, 3), "After");
    // The name has 31 characters and needs 32 bytes. A caller's buffer that is too small is
    // refused, unlike a long name in the file, which is cut.
    std::array<char, 31> tooSmall{};
    EXPECT_EQ(list.GetName(0, tooSmall.data(), tooSmall.size()), 1);
}

// A folder name must stay one folder below the Core folder; an empty one is the Core folder itself.
TEST_F(UserListTest, FolderNamesThatDoNotFitOrLeaveTheCoreFolderFail) {
    struct Case {
        std::string folder;
        bool usable;
    };
    // A folder name over 31 characters is refused where a user name would be cut, because a
    // shortened folder name would point to a different folder. The separators, the colon and the
    // two dot names would lead elsewhere. "..x" is an ordinary name and stays usable, so a test
    // for leading dots would be too strict.
    const Case cases[] = {
        {std::string(31, 'f'), true},
        {std::string(32, 'f'), false},
        {std::string(200, 'f'), false},
        {"..", false},
        {".", false},
        {"a\\b", false},
        {"a/b", false},
        {"C:x", false},
        {std::string("a\0b", 3), false},
        {"..x", true},
        {"", true},
    };
    for (const Case& c : cases) {
        auto bytes = UsersDatBuilder().Add(User(7, "User", c.folder)).Bytes();
        CHotSyncUserList list(bytes.data(), bytes.size(), CoreFolder().c_str());
        // A bad folder spoils just the paths; the user can still be named.
        EXPECT_EQ(Name(list, 0), "User") << c.folder;
        std::array<char, 260> install{};
        EXPECT_EQ(list.GetInstallFolderPath(0, install.data(), install.size()), c.usable ? 0 : 1) << c.folder;
        if (c.usable) {
            // An empty folder name adds nothing, not even a separator, because CorePath() already
            // ends in one.
            std::string expected = CorePath() + (c.folder.empty() ? "" : c.folder + kPathSeparator);
            EXPECT_EQ(UserFolder(list, 0), expected) << c.folder;
        }
    }
}

// Only the first 2048 bytes count: a record that ends at byte 2048 is read, one that ends a byte later is not.
TEST_F(UserListTest, OnlyTheFirst2048BytesAreRead) {
    UsersDatUser first = User(1, "First", "F");
    UsersDatUser last = User(2, "Last", "L");
    // The header and the first record take up this many bytes, which leaves the second record 2048
    // minus that.
    const std::size_t before = CHotSyncUserList::kHeaderSize + UsersDatBuilder::RecordSize(first);
    // RecordSize is taken before the block is filled, so the filling is exactly what the second
    // record lacks to end at byte 2048.
    last.block.assign(2048 - before - UsersDatBuilder::RecordSize(last), 0x33);
    // With 0 the second record ends at byte 2048 and is read; with 1 it ends at 2049 and must
    // fail.
    for (std::size_t extra : {0, 1}) {
        UsersDatUser grown = last;
        grown.block.resize(grown.block.size() + extra, 0x33);
        auto bytes = UsersDatBuilder().Add(first).Add(grown).Bytes();
        // Guards the arithmetic above: if the builder's record layout changes, the test stops here
        // and does not go on to check the wrong boundary.
        ASSERT_EQ(bytes.size(), 2048 + extra);
        // The file goes on in both rounds, so it is the 2048-byte limit and not the end of the
        // file that makes the second round fail.
        bytes.resize(bytes.size() + 500, 0x77);  // trailing bytes the list must not take
        Install(bytes);
        CHotSyncUserList list;
        ASSERT_TRUE(list.IsValid());
        EXPECT_EQ(Name(list, 0), "First");
        EXPECT_EQ(Name(list, 1), extra == 0 ? "Last" : "<failed>") << extra;
    }
}

// However the file lies, the walk stays inside the bytes read; the indexes it cannot reach fail.
TEST_F(UserListTest, LyingOrTruncatedFilesFailOnlyTheIndexesTheyCannotHold) {
    auto twoUsers = TwoUsers();
    // The header promises three users and two follow, so index 2 passes the count check and has to
    // be stopped by the walk.
    auto countTooHigh = UsersDatBuilder().Add(User(1, "A", "a")).Add(User(2, "B", "b")).Count(3).Bytes();
    auto cutInSecond = twoUsers;
    // Five bytes less cut into the second record and leave the first one whole.
    cutInSecond.resize(cutInSecond.size() - 5);
    UsersDatUser hugeBlock = User(1, "A", "a");
    hugeBlock.block = {1, 2, 3};
    auto blockTooLong = UsersDatBuilder().Add(hugeBlock).Bytes();
    // 13 header bytes, 4 for the id, a length byte and one character each for name and folder, and
    // 2 more put the block length at offset 23. It takes four bytes, low byte first, so setting
    // offsets 23 and 26 turns 3 into 0xFF0000FF. Adding that to a position in 32 bits would wrap
    // round and seem to fit.
    blockTooLong[13 + 4 + 1 + 1 + 1 + 1 + 2] = 0xFF;      // the block length's low byte
    blockTooLong[13 + 4 + 1 + 1 + 1 + 1 + 2 + 3] = 0xFF;  // and its high byte: about 4 GB
    auto nameTooLong = UsersDatBuilder().Add(User(1, "A", "a")).Bytes();
    // The name's length byte sits right after the header and the id, at offset 17. It now claims
    // 255 characters, far more than the file has left.
    nameTooLong[13 + 4] = 0xFF;
    UsersDatUser manyItems = User(1, "A", "a");
    manyItems.firstTags = {0xFFFF};
    auto itemsTooMany = UsersDatBuilder().Add(manyItems).Bytes();
    // The block is empty here, so the item count follows its four-byte length directly, at offsets
    // 27 and 28.
    itemsTooMany[13 + 4 + 1 + 1 + 1 + 1 + 2 + 4] = 0xFF;  // first item count 0xFFFF
    itemsTooMany[13 + 4 + 1 + 1 + 1 + 1 + 2 + 4 + 1] = 0xFF;
    auto headerOnly = UsersDatBuilder().Count(5).Bytes();

    struct Case {
        const char* what;
        // A reference, so the vectors built above must outlive the table.
        const std::vector<std::uint8_t>& bytes;
        std::int16_t count;
        std::vector<std::string> names;  // what each index 0 to count gives
    };
    const Case cases[] = {
        {"count above the records", countTooHigh, 3, {"A", "B", "<failed>", "<failed>"}},
        {"second record cut short", cutInSecond, 2, {"Alice", "<failed>", "<failed>"}},
        {"block length past the end", blockTooLong, 1, {"<failed>", "<failed>"}},
        {"name length past the end", nameTooLong, 1, {"<failed>", "<failed>"}},
        {"item count past the end", itemsTooMany, 1, {"<failed>", "<failed>"}},
        {"header only", headerOnly, 5, {"<failed>", "<failed>"}},
    };
    for (const Case& c : cases) {
        CHotSyncUserList list(c.bytes.data(), c.bytes.size(), CoreFolder().c_str());
        // A lying file still loads: the count is reported as the header gives it, and callers must
        // expect single indexes below it to fail.
        ASSERT_TRUE(list.IsValid()) << c.what;
        EXPECT_EQ(list.GetCount(), c.count) << c.what;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(Name(list, static_cast<std::int16_t>(i)), c.names[i]) << c.what << " #" << i;
        EXPECT_EQ(Name(list, -1), "<failed>") << c.what;
        // One index beyond the names checked above, to see that the path lookup fails just like
        // the name lookup.
        EXPECT_EQ(UserFolder(list, static_cast<std::int16_t>(c.names.size())), "<failed>") << c.what;
    }
}

TEST_F(UserListTest, ZeroUsersMakesEveryIndexInvalid) {
    Install(UsersDatBuilder().Bytes());
    CHotSyncUserList list;
    // A file with no users is a valid list, unlike a missing or damaged one, though both report a
    // count of 0.
    ASSERT_TRUE(list.IsValid());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Name(list, 0), "<failed>");
    EXPECT_EQ(list.FindLastUser(), -1);
}

TEST_F(UserListTest, LastUserIsFoundByExactName) {
    Install(TwoUsers());
    struct Case {
        const char* lastUser;  // null: no Preferences key
        std::int16_t index;
    };
    // The comparison minds case and full length: "bob" differs in case, "Bo" is the start of a
    // name and "Bobby" goes past its end. No stored name at all also gives -1.
    const Case cases[] = {{"Bob", 1}, {"Alice", 0}, {"bob", -1}, {"Bo", -1}, {"Bobby", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        // Removes the name stored by the round before; otherwise the null case would still find
        // one.
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser),
                                     kPilotPreferencesKeyPath);
        if (c.lastUser != nullptr)
            SetText(kPilotPreferencesKeyPath, "LastUserName", c.lastUser);
        EXPECT_EQ(CHotSyncUserList().FindLastUser(), c.index) << (c.lastUser ? c.lastUser : "no key");
    }
}

}  // namespace
