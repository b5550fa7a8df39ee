// The title a photo gets from its file, the same in the desktop program's title box and in tavirel-convert.
#pragma once

#include <cstddef>
#include <string>

#include "handheld_file/handheld_text.h"

// What the title of a photo came to.
struct PhotoTitle {
    std::string text;        // UTF-8 that ConvertUserText takes without refusal, at most limit bytes in the set
    bool cut = false;        // the whole title would have taken more than limit bytes
    bool from_date = false;  // made from the photo's Exif date, its name having nothing the set can show
};

// The lower-cased file name of path without folder and extension (SplitPictureName), each character the set
// cannot hold made '_' (TitleFromFileName), cut to limit bytes in the set. When the set can show no character
// of a file name at all (only '_' would be left), the date the photo was taken (DateTimeOriginal, else DateTime,
// as "2026-07-14_10.22.31", read from the file) stands in its place, when the file has one.
PhotoTitle TitleForPhoto(const std::string& path, const CharacterEncoder& encode, std::size_t limit);
