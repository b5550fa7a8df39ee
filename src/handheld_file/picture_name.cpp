// Name rules of a loaded picture.
#include "handheld_file/picture_name.h"

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

PictureName SplitPictureName(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        return {LowerAscii(path.substr(start)), {}};
    return {LowerAscii(path.substr(start, dot - start)), LowerAscii(path.substr(dot))};
}

bool IsJpegExtension(const std::string& extension) {
    return extension == ".jpg" || extension == ".jpeg";
}

std::string PictureTitle(const std::string& path) {
    return SplitPictureName(path).file_name;
}
