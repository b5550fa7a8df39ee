// The whole photo on the handheld: resampled so that its long side is the window's 160, converted as usual, and
// placed in the middle of a 160 x 160 picture on white.
#pragma once

#include <cstdint>

#include "imaging/handheld_conversion.h"
#include "imaging/raster_image.h"

namespace handheld {

// How a photo meets the 160 x 160 window: Crop fits the short side to the 161-pixel box and shows a window of
// the long side (what the desktop program does); Whole scales the long side to 160 and shows all of the photo.
enum class Fit { Crop, Whole };

// The whole photo's size on the handheld: the long side 160, the short side floor(160 * short / long) and at
// least 1; a square is 160 x 160. Exact integer arithmetic, so no photo's size rounds differently anywhere.
FittedSize WholeSize(std::int32_t width, std::int32_t height);

// The colour picture's size for fit: FitSize for Crop, WholeSize for Whole.
FittedSize FitSizeFor(Fit fit, std::int32_t width, std::int32_t height);

// Where the whole picture of width x height sits in the 160 x 160 window: ((160 - width) / 2, (160 - height) / 2).
struct Placement {
    std::int32_t x;
    std::int32_t y;
};
Placement PlaceWhole(std::int32_t width, std::int32_t height);

// Converts colour (the photo resampled to its WholeSize) with the usual grey, contrast, brightness and dither
// steps, on exactly its own pixels, and places the result into converted, created at 160 x 160 with every other
// pixel white (255), whatever the contrast and brightness: the bars pack to no bits set. False when colour holds
// no picture or is larger than the window (converted is left as it was), or converted cannot be created (it is
// then empty).
bool ConvertWhole(const CRasterImage& colour,
                  CRasterImage& converted,
                  std::uint8_t contrast,
                  std::uint8_t brightness,
                  bool sixteen_levels);

}  // namespace handheld
