// Name rules of a loaded picture.
#include "handheld_file/picture_name.h"

#include "handheld_file/handheld_text.h"
#include "platform/path_tail.h"

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The small letter of the scripts a handheld's character sets hold: Latin-1, Latin Extended-A, Greek and Cyrillic.
// Everything else stays as it is. Fixed here rather than taken from the system, so both programs agree everywhere.
char32_t LowerCharacter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A pairs capital and small letter, the capital first; the pairs shift by one at U+0139 and
    // back at U+014A. U+0130 (dotted I) and U+0138, U+0149 have no simple pair and stay.
    const bool evenCapital = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenCapital && c % 2 == 0) || (oddCapital && c % 2 == 1))
        return c + 1;
    return c;
}

// Lower-cases the characters of text; bytes that are no UTF-8 pass unchanged.
std::string LowerText(const std::string& text) {
    std::string lower;
    for (std::size_t at = 0; at < text.size();) {
        char32_t character = 0;
        std::size_t length = 0;
        if (!DecodeUtf8Character(text, at, character, length)) {
            lower += text[at++];
            continue;
        }
        AppendUtf8(LowerCharacter(character), lower);
        at += length;
    }
    return lower;
}

}  // namespace

PictureName SplitPictureName(const std::string& path) {
    const std::size_t start = platform::FileNameStart(path);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        return {LowerText(path.substr(start)), {}};
    return {LowerText(path.substr(start, dot - start)), LowerAscii(path.substr(dot))};
}

std::string LowerCaseText(const std::string& text) {
    return LowerText(text);
}

bool IsJpegExtension(const std::string& extension) {
    return extension == ".jpg" || extension == ".jpeg" || extension == ".jpe" || extension == ".jfif";
}

bool IsPhotoExtension(const std::string& extension) {
    return IsJpegExtension(extension) || extension == ".png" || extension == ".heic" || extension == ".heif" ||
           extension == ".hif";
}

std::string PictureTitle(const std::string& path) {
    return SplitPictureName(path).file_name;
}
