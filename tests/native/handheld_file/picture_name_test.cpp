// The name rules of a loaded picture: file name, extension, the JPEG test and the title.
#include "handheld_file/picture_name.h"

#include <gtest/gtest.h>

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
             Case{"photo.jpe", "photo", ".jpe", false}, Case{"photo.jpgx", "photo", ".jpgx", false},
             Case{"photo", "photo", "", false}, Case{"some.dir/photo", "photo", "", false},
             Case{"\"C:\\x\\quoted.jpg\"", "quoted", ".jpg\"", false},  // the closing quote stays in the extension
             Case{"dir/", "", "", false}, Case{"", "", "", false},
             Case{"\xC9T\xC9.JPG", "\xC9t\xC9", ".jpg", true},  // only ASCII letters change
         }) {
        const PictureName name = SplitPictureName(c.path);
        EXPECT_EQ(name.file_name, c.file_name) << c.path;
        EXPECT_EQ(name.extension, c.extension) << c.path;
        EXPECT_EQ(IsJpegExtension(name.extension), c.jpeg) << c.path;
        EXPECT_EQ(PictureTitle(c.path), c.file_name) << c.path;
    }
}

TEST(PictureName, JpegExtensionIsComparedExactly) {
    EXPECT_TRUE(IsJpegExtension(".jpg"));
    EXPECT_TRUE(IsJpegExtension(".jpeg"));
    for (const char* other : {".JPG", "jpg", ".jpg ", ".jp", "", ".jpeg."})
        EXPECT_FALSE(IsJpegExtension(other)) << other;
}

}  // namespace
