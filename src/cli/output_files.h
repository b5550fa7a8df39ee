// The files a run of tavirel-convert writes: their names, the writing beside and renaming over, and the check
// that no two of them, nor a photo, are the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/convert_options.h"
#include "imaging/raster_image.h"
#include "platform/replacing_write.h"

// PHOTO.prc beside the photo, or in folder when one is given; the photo's own spelling is kept.
std::string OutputPathFor(const std::string& photo, const std::string& folder);

// The name that stands for standard output as -o's and --preview's file.
inline constexpr const char* kStandardOutput = "-";
bool IsStandardOutput(const std::string& path);

// Writes path through its temporary file (WriteReplacing); a failure names path, the file the user asked for,
// where the writer named the temporary file it was given.
bool WriteOutput(const std::string& path, const platform::FileWriter& write, std::string& error);

// The PNG that WritePreview writes, in png; false with error (naming path) when the window lies outside.
bool PreviewBytes(const std::string& path,
                  const CRasterImage& converted,
                  std::int32_t pan_x,
                  std::int32_t pan_y,
                  std::int16_t depth,
                  std::vector<std::uint8_t>& png,
                  std::string& error);

// Writes the 160 x 160 window of converted at (pan_x, pan_y) as the handheld shows it, as a grey PNG at path;
// false with error when the window lies outside the picture or the file cannot be written.
bool WritePreview(const std::string& path,
                  const CRasterImage& converted,
                  std::int32_t pan_x,
                  std::int32_t pan_y,
                  std::int16_t depth,
                  std::string& error);

// The files a run writes must each be a file of their own: none of them is a photo, the note file or another
// file of the run, however it is spelled (FileIdentity: symlinks followed, and on Windows in any case). False,
// with the reason naming both, before anything is written. Photos may repeat as long as their files differ; the
// HotSync queue's temporary file is the queue's own.
// Standard output is none of the files. writes, when not empty, says for each photo whether it writes a file
// (false for one already refused by its type).
bool CheckFilesApart(const ConvertOptions& options,
                     bool keep_file,
                     std::string& error,
                     const std::vector<bool>& writes = {});
