// CFilePath and CDiskFile: paths that do not fit are refused, counts are exact.
#include "hotsync/disk_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/temp_folder.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

// Pins down the contract of the path and file wrappers: 0 reports success, 1 reports failure, and
// a path that does not fit leaves the object empty. A CFilePath is built first and handed to a
// CDiskFile, which must be opened before it can read, write, seek or give its size. The file tests
// work in a temporary folder of their own.
TEST(FilePathTest, TextThatDoesNotFitIsRefusedNotCut) {
    const std::string fits(255, 'a');
    const std::string tooLong(256, 'b');
    CFilePath path(fits.c_str());
    EXPECT_EQ(std::string(path.GetPath()), fits);
    EXPECT_EQ(path.Set(tooLong.c_str()), 1);
    EXPECT_STREQ(path.GetPath(), "");
    EXPECT_STREQ(CFilePath(tooLong.c_str()).GetPath(), "");
    EXPECT_EQ(path.Set(nullptr), 1);

    CFilePath other("x.prc");
    EXPECT_EQ(path.Assign(other), 0);
    EXPECT_STREQ(path.GetPath(), "x.prc");
    // Five characters and the terminator fill these six bytes exactly; a size of 5 leaves no room
    // for the terminator and is refused.
    std::array<char, 6> out{};
    EXPECT_EQ(path.CopyTo(out.data(), out.size()), 0);
    EXPECT_STREQ(out.data(), "x.prc");
    EXPECT_EQ(path.CopyTo(out.data(), 5), 1);
}

TEST(DiskFileTest, ReadsAndWritesExactCounts) {
    TempFolder folder;
    const std::string name = folder.File("data.bin");
    CDiskFile file{CFilePath(name.c_str())};
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.Open(kOpenRead), 1);
    ASSERT_EQ(file.Create(), 0);
    EXPECT_TRUE(file.Exists());

    // This succeeds right after Create, so Create does not leave the object open; a second Open
    // would be refused.
    ASSERT_EQ(file.Open(kOpenReadWrite), 0);
    EXPECT_EQ(file.Open(kOpenRead), 1);  // already open here
    const std::array<std::uint8_t, 5> bytes = {1, 2, 3, 4, 5};
    std::uint32_t count = bytes.size();
    EXPECT_EQ(file.Write(bytes.data(), count), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(file.GetSize(size), 0);
    EXPECT_EQ(size, 5u);
    // Offset 1 skips the first byte, so four bytes from there are 2, 3, 4, 5.
    EXPECT_EQ(file.Seek(1), 0);
    std::array<std::uint8_t, 8> back{};
    std::uint32_t four = 4;
    EXPECT_EQ(file.Read(back.data(), four), 0);
    EXPECT_EQ(four, 4u);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[3], 5);
    EXPECT_EQ(file.Seek(3), 0);
    std::uint32_t tooMany = 8;
    EXPECT_EQ(file.Read(back.data(), tooMany), 1);  // only 2 bytes are left
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetHandle(), platform::kNoFile);
    EXPECT_EQ(file.GetSize(size), 1);

    EXPECT_EQ(file.Create(), 0);  // replaces the file with an empty one
    EXPECT_TRUE(ReadBytes(name).empty());
    EXPECT_EQ(file.Delete(), 0);
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.Delete(), 1);
}

TEST(DiskFileTest, OnlyModesOneToThreeOpen) {
    TempFolder folder;
    const std::string name = folder.File("data.bin");
    WriteBytes(name, {7});
    for (int mode : {0, 4, -1}) {
        CDiskFile file{CFilePath(name.c_str())};
        EXPECT_EQ(file.Open(mode), 1) << mode;
    }
    for (int mode : {kOpenRead, kOpenWrite, kOpenReadWrite}) {
        // A fresh object for each mode, because Open on an object that is already open returns 1.
        CDiskFile file{CFilePath(name.c_str())};
        EXPECT_EQ(file.Open(mode), 0) << mode;
        EXPECT_NE(file.GetHandle(), platform::kNoFile);
    }
    CDiskFile folderItself{CFilePath(folder.Path().string().c_str())};
    EXPECT_FALSE(folderItself.Exists());
    // The braces matter: with parentheses this line would declare a function instead of an object.
    CDiskFile empty{CFilePath()};
    EXPECT_FALSE(empty.Exists());
    EXPECT_EQ(empty.Open(kOpenRead), 1);
    EXPECT_EQ(empty.Create(), 1);
}

}  // namespace
