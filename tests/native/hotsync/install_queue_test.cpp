// The install queue: copying into a user's install folder and raising the user's install flag.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "hotsync/hotsync_user_list.h"
#include "native/hotsync/desktop_fixture.h"

namespace {

using testing_support::ReadBytes;
using testing_support::User;
using testing_support::UsersDatBuilder;
using testing_support::UsersDatUser;
using testing_support::WriteBytes;

// Follows a file from a source folder into a user's install folder, with the registry flag that
// goes with it. Each test starts with two users whose folders exist but have no install folder
// yet, and with the HotSync manager key in place. CopyToInstall creates the install folder when
// needed, copies the file and raises the flag named after the user's id. The tests then look at
// the disk and at the registry separately, because one half can succeed while the other fails.
class InstallQueueTest : public testing_support::DesktopFixture {
  protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the base version has to be called explicitly.
        DesktopFixture::SetUp();
        Install(UsersDatBuilder().Add(User(1234, "Alice", "AliceF")).Add(User(-42, "Bob", "BobF")).Bytes());
        // The user's folder must exist beforehand: the install folder is created one level deep,
        // and a missing parent makes that fail.
        std::filesystem::create_directory(CorePath() + "AliceF");
        std::filesystem::create_directory(CorePath() + "BobF");
        // Raising a flag does not create this key, so without it CopyToInstall would return 1 in
        // the tests that expect 0.
        MakeKey(kPilotHotSyncManagerKeyPath);
        source_ = sources_.File("My Photo.prc");
        WriteBytes(source_, {1, 2, 3});
    }

    std::string InstallFolder(const std::string& folder) const {
        return CorePath() + folder + kPathSeparator + "install" + kPathSeparator;
    }

    // The install flag's value, or -1 when it is absent.
    static long Flag(const char* name) {
        // Opened with false, so looking for a flag does not create the key and spoil a check that
        // it is absent.
        CRegistryKey key(kCurrentUser, kPilotHotSyncManagerKeyPath, false);
        std::uint32_t value = 0;
        return key.IsOpen() && key.ReadNumber(value, name) == 0 ? static_cast<long>(value) : -1;
    }

    static std::size_t FilesIn(const std::string& folder) {
        std::error_code ignored;
        std::size_t count = 0;
        // With an error code, a missing folder gives the end iterator at once and no exception, so
        // the count is 0 for a missing folder as well as for an empty one.
        for (auto it = std::filesystem::directory_iterator(folder, ignored);
             it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    }

    testing_support::TempFolder sources_;
    std::string source_;
};

TEST_F(InstallQueueTest, FirstSendCreatesTheInstallFolderCopiesAndRaisesTheFlag) {
    ASSERT_FALSE(std::filesystem::exists(InstallFolder("AliceF")));
    CHotSyncUserList list;
    EXPECT_EQ(list.CopyToInstall(0, source_.c_str()), 0);
    EXPECT_EQ(ReadBytes(InstallFolder("AliceF") + "My Photo.prc"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Flag("install1234"), 1);
    EXPECT_EQ(Flag("install-42"), -1);
}

TEST_F(InstallQueueTest, NegativeIdGivesAMinusSignInTheFlagName) {
    EXPECT_EQ(CHotSyncUserList().SetInstallFlag(1), 0);
    EXPECT_EQ(Flag("install-42"), 1);
    // 4294967254 is 2^32 - 42, the name that -42 would get if the id were printed as unsigned.
    EXPECT_EQ(Flag("install4294967254"), -1);
}

TEST_F(InstallQueueTest, SendingTheSameFileTwiceLeavesTheSecondCopy) {
    CHotSyncUserList list;
    ASSERT_EQ(list.CopyToInstall(1, source_.c_str()), 0);
    // The second version is shorter than the first, so a byte left over from the old copy would
    // show.
    WriteBytes(source_, {9, 9});
    ASSERT_EQ(list.CopyToInstall(1, source_.c_str()), 0);
    EXPECT_EQ(FilesIn(InstallFolder("BobF")), 1u);
    EXPECT_EQ(ReadBytes(InstallFolder("BobF") + "My Photo.prc"), (std::vector<std::uint8_t>{9, 9}));
}

TEST_F(InstallQueueTest, MissingHotSyncManagerKeyCopiesButRaisesNoFlagAndCreatesNoKey) {
    platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser),
                                 kPilotHotSyncManagerKeyPath);
    CHotSyncUserList list;
    // The result is 1 although the file has been copied, so a caller cannot conclude from a
    // failure that nothing was queued.
    EXPECT_EQ(list.CopyToInstall(0, source_.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("AliceF") + "My Photo.prc"));
    EXPECT_FALSE(CRegistryKey(kCurrentUser, kPilotHotSyncManagerKeyPath, false).IsOpen());
}

TEST_F(InstallQueueTest, InvalidIndexCopiesAndWritesNothing) {
    CHotSyncUserList list;
    // 2 is the first index past the two users, -1 lies below the range and 32767 is the largest
    // 16-bit value.
    for (std::int16_t index : {2, -1, 32767}) {
        EXPECT_EQ(list.CopyToInstall(index, source_.c_str()), 1);
        EXPECT_EQ(list.SetInstallFlag(index), 1);
        EXPECT_EQ(list.CreateInstallFolder(index), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(InstallFolder("AliceF")));
    EXPECT_FALSE(std::filesystem::exists(InstallFolder("BobF")));
    EXPECT_EQ(Flag("install1234"), -1);
    EXPECT_EQ(Flag("install-42"), -1);
}

// The copy cannot happen, so the result says so; the flag is raised all the same, as the desktop software expects.
TEST_F(InstallQueueTest, FailedCopyIsReportedButStillRaisesTheFlag) {
    // Takes away the parent folder, so the install folder cannot be created and the copy has no
    // place to go.
    std::filesystem::remove_all(CorePath() + "AliceF");
    CHotSyncUserList list;
    EXPECT_EQ(list.CopyToInstall(0, source_.c_str()), 1);
    EXPECT_EQ(Flag("install1234"), 1);
    EXPECT_FALSE(std::filesystem::exists(InstallFolder("AliceF")));

    EXPECT_EQ(list.CopyToInstall(1, sources_.File("absent.prc").c_str()), 1);
    EXPECT_EQ(Flag("install-42"), 1);
}

TEST_F(InstallQueueTest, SourceWithoutAFolderIsCopiedUnderItsOwnName) {
    // The working directory belongs to the whole process. It is put back before the checks, so a
    // failed one cannot leave later tests in the wrong folder.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(sources_.Path());
    CHotSyncUserList list;
    int result = list.CopyToInstall(0, "My Photo.prc");
    std::filesystem::current_path(before);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("AliceF") + "My Photo.prc"));
}

// Queueing a file that already sits in the install folder must not empty it.
TEST_F(InstallQueueTest, QueueingTheQueuedFileItselfKeepsItsBytes) {
    CHotSyncUserList list;
    ASSERT_EQ(list.CopyToInstall(0, source_.c_str()), 0);
    const std::string queued = InstallFolder("AliceF") + "My Photo.prc";
    // The result is left unchecked on purpose; what counts is that the queued file keeps its three
    // bytes.
    list.CopyToInstall(0, queued.c_str());
    EXPECT_EQ(ReadBytes(queued), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(InstallQueueTest, DestinationThatDoesNotFitIsRefused) {
    // The name has 224 characters. The source can still be written, but the install folder's path
    // in front of the name makes the destination too long.
    const std::string longName = sources_.File(std::string(220, 'p') + ".prc");
    WriteBytes(longName, {1});
    CHotSyncUserList list;
    EXPECT_EQ(list.CopyToInstall(0, longName.c_str()), 1);
    EXPECT_EQ(FilesIn(InstallFolder("AliceF")), 0u);
}

TEST_F(InstallQueueTest, CreateInstallFolderSaysWhetherItMadeTheFolder) {
    CHotSyncUserList list;
    EXPECT_EQ(list.CreateInstallFolder(0), 0);
    EXPECT_TRUE(std::filesystem::is_directory(InstallFolder("AliceF")));
    // 1 also means that the folder was already there. CopyToInstall must not take that for a
    // failure, or a second file could not be queued.
    EXPECT_EQ(list.CreateInstallFolder(0), 1);
}

}  // namespace
