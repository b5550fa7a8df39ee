// The 160 x 160 window of a working picture as the screen shows it: each handheld pixel as a block of
// scale x scale screen pixels, and the converted picture in the greys the handheld itself shows.
#pragma once

#include <cstdint>

#include "imaging/raster_image.h"

namespace handheld {

// The grey the handheld shows for a value of the converted picture: with 4 levels 255, 170, 85 and 0, with 16
// levels 255 - 17 x level (level 0 the lightest), the very levels the handheld file holds for that value.
std::uint8_t ShownGrey(std::uint8_t value, bool sixteen_levels);

enum class WindowColours {
    AsStored,       // the colour picture's own pixels
    HandheldGreys,  // the converted picture, each value shown as ShownGrey gives it
};

// Draws the 160 x 160 window of picture (depth 32) whose top-left pixel is (pan_x, pan_y) into target, which is
// made (or kept, when it already is) 160 x scale pixels square at depth 32: picture pixel (x, y) fills the
// scale x scale block at (x * scale, y * scale). False, with target left empty, when the window does not lie inside
// the picture, scale is not 1 to 8, or target cannot be made.
bool DrawWindow(const CRasterImage& picture,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::int32_t scale,
                WindowColours colours,
                bool sixteen_levels,
                CRasterImage& target);

}  // namespace handheld
