// WriteImageFile: the one writer of the handheld image file, and the packing of its 160 x 160 window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/raster_image.h"

// Empty when the 160 x 160 window at (pan_x, pan_y) of converted can be packed at depth (4 or 2 bits per pixel):
// converted holds a 32-bit picture and the window lies wholly inside it. Otherwise the reason, in words.
std::string CheckWindow(const CRasterImage& converted, std::int32_t pan_x, std::int32_t pan_y, std::int16_t depth);

// Packs the window at (pan_x, pan_y) of converted into rows of image_file::RowBytes(depth) bytes, top row first,
// leftmost pixel in the highest bits, levels inverted as the handheld wants them (0 is white). Reads only the
// first byte of each pixel. False, with nothing written, when CheckWindow refuses or out holds fewer than
// image_file::PixelDataSize(depth) bytes.
bool PackWindow(const CRasterImage& converted,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::int16_t depth,
                std::uint8_t* out,
                std::size_t capacity);

// Writes the handheld image file at path, replacing any file of that name, in five writes front to back:
// header with resource list, Pref, Note, bitmap header, pixel rows. The title is cut to 31 bytes with blanks
// made underscores; a note longer than 255 bytes is cut to 255. False, with error naming the file and the cause,
// when the file cannot be created or written, or when no pixels can be packed (no converted picture, a window
// outside it, a depth other than 4 or 2, no packing memory); in that last case the file ends after the Note.
bool WriteImageFile(const char* path,
                    const std::string& title,
                    const std::string& note,
                    std::int16_t depth,
                    const CRasterImage& converted,
                    std::int32_t pan_x,
                    std::int32_t pan_y,
                    std::string& error);

// The bytes WriteImageFile would write, in bytes; false with error (naming name) where it would fail, bytes then
// empty. For a file that goes elsewhere than a path, such as standard output.
bool ImageFileBytes(const char* name,
                    const std::string& title,
                    const std::string& note,
                    std::int16_t depth,
                    const CRasterImage& converted,
                    std::int32_t pan_x,
                    std::int32_t pan_y,
                    std::vector<std::uint8_t>& bytes,
                    std::string& error);
