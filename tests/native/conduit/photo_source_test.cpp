// LocatePhoto: the settings' photo source, outside input, turned into the one file to fetch.
#include "conduit/photo_source.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using conduit::LocatePhoto;
using conduit::PhotoSourceKind;

// Checks how a source string is classed as built-in, folder, web or unusable, and which path or
// address is made of it. The flag passed to LocatePhoto picks the 16-level file instead of the
// 4-level one and must not affect the kind. Built-in and unusable sources give an empty location,
// so callers have to look at the kind first.
TEST(PhotoSource, FolderAndAddressGetTheFixedFileNamesOnce) {
    struct Case {
        std::string source;
        PhotoSourceKind kind;
        std::string four;  // the 4-level file; the 16-level one differs only in its name
    };
    // Blanks and tabs around a source are dropped, but control characters such as a line end or
    // 0x7F make it unusable. Trailing separators collapse into one. Folders are joined with
    // backslashes even when written with slashes, and a web scheme is matched in either case but
    // kept as typed.
    const Case cases[] = {
        {"", PhotoSourceKind::BuiltIn, ""},
        {" \t ", PhotoSourceKind::BuiltIn, ""},
        {"C:\\Users\\me\\Photo of the day", PhotoSourceKind::Folder,
         "C:\\Users\\me\\Photo of the day\\photo_sc\\DIZA_04.PRC"},
        {"C:\\Users\\me\\Photo of the day\\", PhotoSourceKind::Folder,
         "C:\\Users\\me\\Photo of the day\\photo_sc\\DIZA_04.PRC"},
        {"  D:\\potd  ", PhotoSourceKind::Folder, "D:\\potd\\photo_sc\\DIZA_04.PRC"},
        {"C:\\", PhotoSourceKind::Folder, "C:\\photo_sc\\DIZA_04.PRC"},
        {"\\\\nas\\share\\potd", PhotoSourceKind::Folder, "\\\\nas\\share\\potd\\photo_sc\\DIZA_04.PRC"},
        {"C:/potd/", PhotoSourceKind::Folder, "C:/potd/photo_sc\\DIZA_04.PRC"},
        {"http://example.test/site", PhotoSourceKind::Web, "http://example.test/site/photo_sc/DIZA_04.PRC"},
        {"HTTPS://example.test/site/", PhotoSourceKind::Web, "HTTPS://example.test/site/photo_sc/DIZA_04.PRC"},
        {"http://example.test:8080//", PhotoSourceKind::Web, "http://example.test:8080/photo_sc/DIZA_04.PRC"},
        {"http://", PhotoSourceKind::Unusable, ""},
        {"https:///photo_sc", PhotoSourceKind::Unusable, ""},
        {"ftp://example.test/potd", PhotoSourceKind::Unusable, ""},
        {"file:///C:/potd", PhotoSourceKind::Unusable, ""},
        {"C:\\potd\r\n", PhotoSourceKind::Unusable, ""},
        {"http://example.test/\x7F", PhotoSourceKind::Unusable, ""},
    };
    for (const Case& c : cases) {
        const auto four = LocatePhoto(c.source, false);
        const auto sixteen = LocatePhoto(c.source, true);
        EXPECT_EQ(four.kind, c.kind) << c.source;
        EXPECT_EQ(sixteen.kind, c.kind) << c.source;
        EXPECT_EQ(four.location, c.four) << c.source;
        // The name ends in "04.PRC", so the two digits start six characters from the end. An empty
        // location must be skipped, as size() - 6 would wrap around and replace would throw.
        std::string want16 = c.four;
        if (!want16.empty())
            want16.replace(want16.size() - 6, 2, "16");
        EXPECT_EQ(sixteen.location, want16) << c.source;
    }
}

// The file's path must fit the 260 characters of the ANSI calls, and the source the 1023 bytes that are read.
TEST(PhotoSource, LengthBounds) {
    // The tail has 21 characters, so the folder gets 238: "C:\" and 235 letters. Together they
    // make 259, which leaves one of the 260 for the terminating zero.
    const std::string tail = "\\photo_sc\\DIZA_04.PRC";
    const std::string longest_folder = "C:\\" + std::string(259 - tail.size() - 3, 'f');
    EXPECT_EQ(LocatePhoto(longest_folder, false).location.size(), 259u);
    EXPECT_EQ(LocatePhoto(longest_folder + "f", false).kind, PhotoSourceKind::Unusable);

    // The address has 20 characters, so 1003 letters reach the limit of 1023 and one more exceeds
    // it. The 260-character limit does not apply to web sources.
    const std::string address = "http://example.test/";
    EXPECT_EQ(LocatePhoto(address + std::string(1023 - address.size(), 'a'), false).kind, PhotoSourceKind::Web);
    EXPECT_EQ(LocatePhoto(address + std::string(1024 - address.size(), 'a'), false).kind, PhotoSourceKind::Unusable);
}

}  // namespace
