/*
 * Checks that a picture's type is told from its leading bytes and that a file which is no JPEG
 * gets a message naming that type. A table pairs byte strings with the expected answer, among them
 * strings that are too short or only resemble a known signature and must come back as Unknown. The
 * file name plays no part in detection and appears only in the message.
 */
#include "imaging/picture_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

PictureType Detect(const std::string& bytes) {
    return DetectPictureType(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(PictureType, TellsEachTypeByItsFirstBytes) {
    // An explicit length keeps the NUL bytes inside a string; without one the literal ends at its
    // first NUL, so the GIF89a case is only seven bytes long.
    const struct {
        std::string bytes;
        PictureType type;
    } cases[] = {
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), PictureType::Jpeg},
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), PictureType::Png},
        {"GIF89a\x01\0\x01\0", PictureType::Gif},
        {"GIF87a", PictureType::Gif},
        {std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0", 14), PictureType::Bmp},
        {std::string("II*\0\x08\0\0\0", 8), PictureType::Tiff},
        {std::string("MM\0*\0\0\0\x08", 8), PictureType::Tiff},
        {"RIFF\x24\x01\x02\x03WEBPVP8 ", PictureType::WebP},
        {std::string("\0\0\0\x18"
                     "ftypheic\0\0\0\0",
                     16),
         PictureType::Heif},
        {std::string("\0\0\0\x18"
                     "ftypmif1\0\0\0\0",
                     16),
         PictureType::Heif},
        {std::string("\0\0\0\x1c"
                     "ftypavif\0\0\0\0",
                     16),
         PictureType::Avif},
        {std::string("\0\0\0\x18"
                     "ftypisom\0\0\0\0",
                     16),
         PictureType::Unknown},
        {"", PictureType::Unknown},
        {"\xFF\xD8", PictureType::Unknown},
        {"BM", PictureType::Unknown},
        {"RIFF\x24\x01\x02\x03WAVE", PictureType::Unknown},
        {"hello, world", PictureType::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detect(c.bytes), c.type) << "bytes: " << c.bytes;
}

TEST(PictureType, NamesTheTypeInOneMessage) {
    EXPECT_EQ(NotJpegMessage("photo.jpg", PictureType::Png), "photo.jpg is a PNG picture, not a JPEG");
    EXPECT_EQ(NotJpegMessage("phone.jpeg", PictureType::Heif), "phone.jpeg is a HEIF picture, not a JPEG");
    // Unknown has no type name to give, so this message only denies the JPEG.
    EXPECT_EQ(NotJpegMessage("notes.jpg", PictureType::Unknown), "notes.jpg is not a JPEG picture");
}

}  // namespace
