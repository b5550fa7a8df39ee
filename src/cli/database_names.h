// The names the photos of a run get on the handheld, which keeps one database per name: each photo its own.
#pragma once

#include <vector>

#include "cli/convert_options.h"
#include "cli/convert_photo.h"

// The database name of each photo of options, in their order: the --title, or the photo's own title
// (TitleForPhoto: its file name, or the date it was taken); a title cut to fit is said in the photo's warning.
// A name (its blanks made '_') that an earlier photo of the run has already gets the first suffix "_2", "_3", ...
// that makes it unique (the number alone after a name that ends in '_'), the title cut before it so that the
// whole fits 31 bytes, and a warning naming both photos.
std::vector<DatabaseName> NameThePhotos(const ConvertOptions& options, const HandheldTexts& texts);
