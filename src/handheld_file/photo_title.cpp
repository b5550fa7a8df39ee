// A photo's title: its file name as the handheld can show it, or the date it was taken.
#include "handheld_file/photo_title.h"

#include <limits>

#include "handheld_file/picture_name.h"
#include "imaging/exif_date.h"
#include "platform/file_handle.h"

namespace {

// True when the set holds none of the file name's characters (and the name has some).
bool NothingToShow(const std::string& file_name, const CharacterEncoder& encode) {
    for (std::size_t at = 0; at < file_name.size();) {
        char32_t character = 0;
        std::size_t length = 1;
        std::string bytes;
        if (DecodeUtf8Character(file_name, at, character, length) && encode(character, bytes))
            return false;
        at += length == 0 ? 1 : length;
    }
    return !file_name.empty();
}

std::string DateTaken(const std::string& path) {
    platform::FileRefusal refusal = platform::FileRefusal::None;
    platform::ScopedFile file(platform::OpenRegularFileForReading(path.c_str(), refusal));
    return file.IsOpen() ? exif::ReadDateTaken(file.Get()) : std::string();
}

}  // namespace

PhotoTitle TitleForPhoto(const std::string& path, const CharacterEncoder& encode, std::size_t limit) {
    const std::string file_name = SplitPictureName(path).file_name;
    PhotoTitle title;
    std::string whole = TitleFromFileName(file_name, encode, std::numeric_limits<std::size_t>::max());
    if (NothingToShow(file_name, encode)) {
        if (std::string date = DateTaken(path); !date.empty()) {
            whole = date;
            title.from_date = true;
        }
    }
    title.text = TitleFromFileName(whole, encode, limit);
    title.cut = title.text.size() < whole.size();
    return title;
}
