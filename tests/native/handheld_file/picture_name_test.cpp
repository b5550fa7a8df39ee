// The name rules of a loaded picture: file name, extension, the JPEG test and the title.
#include "handheld_file/picture_name.h"

#include <gtest/gtest.h>

#include "platform/path_tail.h"

namespace {

TEST(PictureName, SplitsTheLastComponentAtItsLastDot) {
    struct Case {
        const char* path;
        const char* file_name;
        const char* extension;
        bool jpeg;
    };
    for (const Case& c : {
             Case{"C:\\Photos\\Holiday.JPG", "holiday", ".jpg", true},
             Case{"/home/me/Beach Day.JpEg", "beach day", ".jpeg", true},
             Case{"mixed/dirs\\Deep/Cat.jpg", "cat", ".jpg", true},
             Case{"archive.tar.JPG", "archive.tar", ".jpg", true}, Case{".jpg", "", ".jpg", true},
             Case{"photo.jpe", "photo", ".jpe", true}, Case{"photo.jpgx", "photo", ".jpgx", false},
             Case{"photo", "photo", "", false}, Case{"some.dir/photo", "photo", "", false},
             Case{"\"C:\\x\\quoted.jpg\"", "quoted", ".jpg\"", false},  // the closing quote stays in the extension
             Case{"dir/", "", "", false}, Case{"", "", "", false},
             Case{"\xC9T\xC9.JPG", "\xC9t\xC9", ".jpg", true},  // bytes that are no UTF-8 stay as they are
             // Letters lower-cased by the one fixed table, the same on both systems.
             Case{"\xC3\x89T\xC3\x89.JPG", "\xC3\xA9t\xC3\xA9", ".jpg", true},  // ÉTÉ -> été
             Case{"\xD0\xA4\xD0\x9E\xD0\xA2\xD0\x9E.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE", ".jpg", true},  // ФОТО
             Case{"\xC5\x81\xC3\x93"
                  "D\xC5\xB9.jpg",
                  "\xC5\x82\xC3\xB3"
                  "d\xC5\xBA",
                  ".jpg", true},                                                              // ŁÓDŹ -> łódź
             Case{"\xCE\xA3\xC5\xB8.jpg", "\xCF\x83\xC3\xBF", ".jpg", true},                  // ΣŸ -> σÿ
             Case{"\xE6\x97\xA5\xE6\x9C\xAC.JPG", "\xE6\x97\xA5\xE6\x9C\xAC", ".jpg", true},  // 日本: no case
             Case{"\xC3\x97.jpg", "\xC3\x97", ".jpg", true},  // the multiplication sign is no letter
         }) {
        const PictureName name = SplitPictureName(c.path);
        EXPECT_EQ(name.file_name, c.file_name) << c.path;
        EXPECT_EQ(name.extension, c.extension) << c.path;
        EXPECT_EQ(IsJpegExtension(name.extension), c.jpeg) << c.path;
        EXPECT_EQ(PictureTitle(c.path), c.file_name) << c.path;
    }
}

// The one path-tail rule: either slash everywhere, and a drive's colon only on Windows.
TEST(PictureName, TheFileNameStartsAfterTheLastSeparatorOrADrive) {
    const bool windows = platform::kPathSeparator == '\\';
    EXPECT_EQ(platform::FileNameOf("C:photo.jpg"), windows ? "photo.jpg" : "C:photo.jpg");
    EXPECT_EQ(PictureTitle("C:Photo.jpg"), windows ? "photo" : "c:photo");
    EXPECT_EQ(platform::FileNameOf("dir/a:b.jpg"), "a:b.jpg");
    EXPECT_EQ(platform::FileNameOf("C:\\"), "");
    EXPECT_EQ(platform::FileNameStart("x"), 0u);
}

TEST(PictureName, JpegExtensionIsComparedExactly) {
    EXPECT_TRUE(IsJpegExtension(".jpg"));
    EXPECT_TRUE(IsJpegExtension(".jpeg"));
    EXPECT_TRUE(IsJpegExtension(".jpe"));
    EXPECT_TRUE(IsJpegExtension(".jfif"));
    for (const char* other : {".JPG", "jpg", ".jpg ", ".jp", "", ".jpeg.", ".jfi", ".jfif."})
        EXPECT_FALSE(IsJpegExtension(other)) << other;
}

TEST(PictureName, PhotoExtensionsAreTheJpegOnesPngAndHeif) {
    for (const char* photo : {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".heic", ".heif", ".hif"})
        EXPECT_TRUE(IsPhotoExtension(photo)) << photo;
    for (const char* other : {".PNG", ".gif", ".avif", ".heics", ".pn", "", ".tif", "png"})
        EXPECT_FALSE(IsPhotoExtension(other)) << other;
}

}  // namespace
