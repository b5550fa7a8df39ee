// Wildcards and folders among the photo arguments: what each argument stands for, in which order.
#include "cli/photo_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_tail.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/system_text.h"
#include "support/windows_program.h"
#endif

namespace {

using testing_support::TempFolder;
using testing_support::WriteBytes;

// A folder of photos and others, with names in several scripts, cases and blanks.
struct PhotoFolder {
    TempFolder temp;
    std::string base;  // the folder's path followed by a separator

    PhotoFolder() : base(temp.Path().u8string() + platform::kPathSeparator) {
        // album.jpg: a folder whose name looks like a photo's is still a folder.
        for (const char* sub : {"My Photos", "sub/deeper", "empty", "album.jpg"})
            std::filesystem::create_directories(temp.Path() / std::filesystem::u8path(sub));
        for (const char* name : {"IMG_0002.JPG", "img_0001.jpg", "IMG_0003.jpeg", "notes.txt", "Фото.JPE", "写真.jfif",
                                 "My Photos/a b.jpeg", "My Photos/C.jpg", "My Photos/readme.txt", "sub/inner.jpg",
                                 "sub/deeper/hidden.jpg"})
            WriteBytes(temp.File(name), {0xFF, 0xD8});
    }
};

TEST(PhotoArguments, WildcardsAndFoldersStandForTheirPhotosInNameOrder) {
    PhotoFolder folder;
    const std::string& base = folder.base;
    const char separator = platform::kPathSeparator;
    struct Case {
        std::string argument;
        std::vector<std::string> photos;  // after base; empty: the argument is refused with refusal
        std::string refusal;
    };
    const std::vector<Case> cases = {
        // Either case in the pattern and the names, sorted without regard to case.
        {"img_*.jpg", {"img_0001.jpg", "IMG_0002.JPG"}, ""},
        {"IMG_000?.JPEG", {"IMG_0003.jpeg"}, ""},
        // Long names only: "*.jpe" is no "*.jpeg", whatever the short names say.
        {"*.jpe", {"Фото.JPE"}, ""},
        {"фото.*", {"Фото.JPE"}, ""},
        {"写?.jfif", {"写真.jfif"}, ""},
        // Files only, never folders, sorted by the lower-cased code points: Latin, Cyrillic, then Japanese.
        {"*", {"img_0001.jpg", "IMG_0002.JPG", "IMG_0003.jpeg", "notes.txt", "Фото.JPE", "写真.jfif"}, ""},
        {"My Photos" + std::string(1, separator) + "*.jpeg",
         {"My Photos" + std::string(1, separator) + "a b.jpeg"},
         ""},
        {"*.png", {}, "no photo matches"},
        {"nothing here" + std::string(1, separator) + "*.jpg", {}, "no photo matches"},
        // A folder: its photo files, not its subfolders' nor its other files.
        {"My Photos",
         {"My Photos" + std::string(1, separator) + "a b.jpeg", "My Photos" + std::string(1, separator) + "C.jpg"},
         ""},
        {"sub" + std::string(1, separator), {"sub" + std::string(1, separator) + "inner.jpg"}, ""},
        {"empty", {}, "no photo in this folder"},
        {"album.jpg", {}, "no photo in this folder"},
        // Anything else stands as given, to be opened (and refused) as a photo.
        {"missing.jpg", {"missing.jpg"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const PhotoList list = ExpandPhotoArguments({base + c.argument}, true);
        ASSERT_EQ(list.photos.size(), list.refusals.size());
        if (!c.refusal.empty()) {
            ASSERT_EQ(list.photos.size(), 1u);
            EXPECT_EQ(list.photos[0], base + c.argument);
            EXPECT_EQ(list.refusals[0], c.refusal);
            continue;
        }
        std::vector<std::string> expected;
        for (const std::string& photo : c.photos)
            expected.push_back(base + photo);
        EXPECT_EQ(list.photos, expected);
        for (const std::string& refusal : list.refusals)
            EXPECT_EQ(refusal, "");
    }
}

TEST(PhotoArguments, ArgumentsKeepTheirOrderAndWildcardsAreOnlyExpandedWhenAsked) {
    PhotoFolder folder;
    const std::string& base = folder.base;
    const PhotoList list = ExpandPhotoArguments({base + "sub", base + "*.png", base + "img_0001.jpg"}, true);
    const std::vector<std::string> photos = {base + "sub" + platform::kPathSeparator + "inner.jpg", base + "*.png",
                                             base + "img_0001.jpg"};
    EXPECT_EQ(list.photos, photos);
    EXPECT_EQ(list.refusals, (std::vector<std::string>{"", "no photo matches", ""}));

    // Where the shell expands them (Linux), a '*' that reaches the program is part of a name.
    const PhotoList literal = ExpandPhotoArguments({base + "*.jpg"}, false);
    EXPECT_EQ(literal.photos, std::vector<std::string>{base + "*.jpg"});
    EXPECT_EQ(literal.refusals, std::vector<std::string>{""});
}

TEST(PhotoArguments, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    for (const Case& c : {Case{"a*b*c", "aXXbYc", true}, Case{"a*b*c", "aXXbYcd", false}, Case{"*c", "abcbc", true},
                          Case{"?", "日", true}, Case{"??", "日", false}, Case{"*.*", "no extension", true},
                          Case{"*.jpg", "photo.jpg.txt", false}, Case{"ÉTÉ.JPG", "été.jpg", true}, Case{"", "", true},
                          Case{"*", "", true}, Case{"?*", "", false}}) {
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

TEST(PhotoArguments, WildcardsOnlyCountInTheLastPart) {
    EXPECT_TRUE(HasWildcard("photos/IMG_*.jpg"));
    EXPECT_TRUE(HasWildcard("a?.jpg"));
    EXPECT_FALSE(HasWildcard("what?/photo.jpg"));
    EXPECT_FALSE(HasWildcard("photo.jpg"));
}

#ifdef _WIN32
// The program as cmd starts it: the pattern reaches it in quotes, as typed, and is expanded all the same.
TEST(PhotoArguments, TheProgramExpandsAQuotedPatternFromItsCommandLine) {
    TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "My Photos");
    const std::vector<std::uint8_t> photo = testing_support::EncodeFlatJpeg(200, 100, 90, 150, 210);
    for (const char* name : {"My Photos/a b.jpeg", "My Photos/Фото.JPEG", "My Photos/写真.jpg"})
        WriteBytes(temp.File(name), photo);

    const std::string program = testing_support::BesideThisProgram("tavirel-convert.exe");
    std::wstring line = L"\"" + platform::Utf8ToWide(program) + L"\" -q --title \"*\" \"My Photos\\*.jpeg\"";
    const std::wstring folder = temp.Path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &started));
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / std::filesystem::u8path("My Photos/a b.prc")));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / std::filesystem::u8path("My Photos/Фото.prc")));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / std::filesystem::u8path("My Photos/写真.prc")));
    // The --title "*" is a title, not a pattern: the file holds it as its database name.
    const std::vector<std::uint8_t> written = testing_support::ReadBytes(temp.File("My Photos/a b.prc"));
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], '*');
    EXPECT_EQ(written[1], 0);
}
#endif

}  // namespace
