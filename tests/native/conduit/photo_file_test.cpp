// The conduit's photo file reader: resource offsets, the name field, malformed layouts and whole-file loads.
#include "conduit/photo_file.h"

#include "conduit/conduit_records.h"

#include <gtest/gtest.h>

#include <string>

#include "native/conduit/photo_file_builder.h"
#include "support/temp_folder.h"

namespace {

using conduit::CPhotoFile;
using namespace conduit_testing;

// Feeds byte images from the builder to the photo file reader and checks the name, the resource
// list and the data it hands back. Parse takes bytes in memory and Load takes a path; a refusal by
// either has to leave the resource list empty. A 78-byte header is followed by one 10-byte entry
// per resource and then the data, so three entries put the first resource at 78 + 30 = 108.
// Entries carry an offset but no size: a resource runs to the next offset, the last one to the end
// of the file.
TEST(PhotoFile, PictureFileResourcesRunFromOffsetToOffset) {
    CPhotoFile file;
    ASSERT_TRUE(file.Parse(BuildPictureFile("Sunset", 12)));
    EXPECT_EQ(std::string(file.DatabaseName().data()), "Sunset");
    const auto& resources = file.Resources();
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].type, conduit::FourCharCode("Pref"));
    EXPECT_EQ(resources[0].id, 1100);
    EXPECT_EQ(resources[1].type, conduit::FourCharCode("Note"));
    EXPECT_EQ(resources[2].type, conduit::FourCharCode("PBmp"));
    EXPECT_EQ(resources[2].id, 1000);
    const std::uint32_t offsets[] = {108, 120, 132};
    const std::uint32_t sizes[] = {12, 12, 12832};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(resources[i].offset, offsets[i]);
        EXPECT_EQ(resources[i].size, sizes[i]);
    }
}

TEST(PhotoFile, NameStopsAtTheFirstZeroAndAt31Characters) {
    CPhotoFile file;
    ASSERT_TRUE(file.Parse(BuildPhotoFile(std::string(32, 'A'), {})));
    EXPECT_EQ(std::string(file.DatabaseName().data()), std::string(31, 'A'));
    EXPECT_EQ(file.DatabaseName()[31], '\0');

    // The explicit length 5 keeps the text behind the embedded zero. Index 3 would hold 'c', or an
    // 'A' from the previous parse, if the rest of the field were not cleared.
    ASSERT_TRUE(file.Parse(BuildPhotoFile(std::string("ab\0cd", 5), {})));
    EXPECT_EQ(std::string(file.DatabaseName().data()), "ab");
    EXPECT_EQ(file.DatabaseName()[3], '\0');
}

TEST(PhotoFile, LastResourceMayBeEmptyAndLargestFits) {
    CPhotoFile file;
    // Note starts at 98 + 2 = 100, which is also the file's length, so its size comes out as 0.
    ASSERT_TRUE(file.Parse(BuildPhotoFile("x", {{"Pref", 1, {1, 2}}, {"Note", 2, {}}})));
    EXPECT_EQ(file.Resources()[1].size, 0u);
    ASSERT_TRUE(file.Parse(BuildPhotoFile("x", {{"PBmp", 1, std::vector<std::uint8_t>(0xFFFF)}})));
    EXPECT_EQ(file.Resources()[0].size, 0xFFFFu);
}

TEST(PhotoFile, MalformedLayoutsAreRefused) {
    const auto good = BuildPhotoFile("x", {{"Pref", 1, {1, 2, 3, 4}}, {"Note", 2, {5, 6}}});  // offsets 98, 102
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 77)});
    cases.push_back({"list cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 97)});
    // Works on a copy of good, so no change carries over into the next case.
    auto edit = [&](const char* what, auto change) {
        auto bytes = good;
        change(bytes);
        cases.push_back({what, bytes});
    };
    edit("count beyond the list", [](auto& b) { PutBig16(b, 76, 0xFFFF); });
    edit("offset inside the list", [](auto& b) { PutBig32(b, 78 + 6, 97); });
    edit("offset inside the header", [](auto& b) { PutBig32(b, 78 + 6, 0); });
    // 98 is also the first entry's offset. Equal offsets would make a resource before the last one
    // empty, which is refused.
    edit("offsets not ascending", [](auto& b) { PutBig32(b, 88 + 6, 98); });
    edit("offsets descending", [](auto& b) { PutBig32(b, 88 + 6, 99), PutBig32(b, 78 + 6, 102); });
    // The data ends at 98 + 4 + 2 = 104. An offset of 104 would still mean an empty last resource;
    // 105 lies beyond the file.
    edit("last offset past the end", [](auto& b) { PutBig32(b, 88 + 6, 105); });
    edit("offset near 4 GB", [](auto& b) { PutBig32(b, 88 + 6, 0xFFFFFFF0u); });
    cases.push_back(
        {"resource of 65,536 bytes", BuildPhotoFile("x", {{"PBmp", 1, std::vector<std::uint8_t>(0x10000)}})});

    for (const Case& c : cases) {
        CPhotoFile file;
        EXPECT_FALSE(file.Parse(c.bytes)) << c.what;
        EXPECT_TRUE(file.Resources().empty()) << c.what;
    }
}

TEST(PhotoFile, LoadReadsTheWholeFileAndFailsOnAMissingOne) {
    testing_support::TempFolder folder;
    const auto bytes = BuildPictureFile("Sunset", 12);
    testing_support::WriteBytes(folder.File("photo.prc"), bytes);
    CPhotoFile file;
    ASSERT_TRUE(file.Load(folder.File("photo.prc").c_str()));
    EXPECT_EQ(file.Resources()[2].size, 12832u);
    EXPECT_EQ(file.ResourceData(2)[0], bytes[132]);
    EXPECT_EQ(file.ResourceData(2)[12831], bytes.back());
    // The same reader still holds three resources here, so the failed load has to clear them.
    EXPECT_FALSE(file.Load(folder.File("missing.prc").c_str()));
    EXPECT_TRUE(file.Resources().empty());
}

}  // namespace
