// Real file sharing under Wine: users.dat and CDiskFile are opened unshared.
#include <windows.h>

#include <gtest/gtest.h>

#include "hotsync/disk_file.h"
#include "hotsync/hotsync_user_list.h"
#include "hotsync/user_lookup.h"
#include "native/hotsync/desktop_fixture.h"

namespace {

using testing_support::UsersDatBuilder;
using testing_support::UsersDatUser;

// Both tests rest on one rule: a handle opened with share mode 0 makes other opens for reading
// fail until it is closed.
class LockedFileTest : public testing_support::DesktopFixture {};

TEST_F(LockedFileTest, UsersDatOpenElsewhereMakesTheListInvalid) {
    UsersDatUser user;
    user.id = 1;
    user.name = "Alice";
    user.folder = "AliceF";
    Install(UsersDatBuilder().Add(user).Bytes());
    const std::string usersDat = CorePath() + "users.dat";
    {
        HANDLE other = CreateFileA(usersDat.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        // The list reads its files while being constructed, so the outcome is fixed here. After
        // the other handle is closed a new list is needed to see the change.
        CHotSyncUserList list;
        EXPECT_FALSE(list.IsValid());
        EXPECT_EQ(list.GetFailure(), UserListFailure::UsersFileUnreadable);
        EXPECT_NE(DescribeUserListFailure(list).find("cannot be read"), std::string::npos);
        CloseHandle(other);
    }
    CHotSyncUserList list;
    EXPECT_TRUE(list.IsValid());
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(LockedFileTest, OpenDiskFileSharesWithNobody) {
    const std::string name = CorePath() + "data.bin";
    testing_support::WriteBytes(name, {1, 2, 3});
    CDiskFile file{CFilePath(name.c_str())};
    ASSERT_EQ(file.Open(kOpenRead), 0);
    // This open permits sharing itself, so a refusal can only come from the mode in which
    // CDiskFile holds the file.
    HANDLE other =
        CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    EXPECT_TRUE(file.Exists());  // asks for no access, so sharing does not stand in its way
    CDiskFile second{CFilePath(name.c_str())};
    EXPECT_EQ(second.Open(kOpenRead), 1);
    // Once the file is closed, the same second object opens it: a failed Open, which returned 1,
    // does not spoil a later try.
    file.Close();
    EXPECT_EQ(second.Open(kOpenRead), 0);
}

}  // namespace
