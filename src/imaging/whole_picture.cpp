// The whole photo, centred on white.
#include "imaging/whole_picture.h"

#include <algorithm>
#include <cstring>

namespace handheld {

// Fits a photo into the square window with integer arithmetic, then greys, dithers and centres it.
// FitSizeFor gives the size to resample to; ConvertWhole takes the resampled picture, runs the
// tone steps on a private copy and pastes that where PlaceWhole says. No state is kept between
// calls.
FittedSize WholeSize(std::int32_t width, std::int32_t height) {
    const std::int64_t long_side = std::max(width, height);
    const std::int64_t short_side = std::min(width, height);
    // Guards the division below. A zero short side beside a positive long one passes and comes out
    // as 1.
    if (long_side <= 0)
        return {0, 0};
    // 4000 x 3000 gives 160 * 3000 / 4000 = 120; 10000 x 20 gives 0, raised to 1.
    const auto scaled = static_cast<std::int32_t>(std::max<std::int64_t>(1, kWindowSide * short_side / long_side));
    return width >= height ? FittedSize{kWindowSide, scaled} : FittedSize{scaled, kWindowSide};
}

FittedSize FitSizeFor(Fit fit, std::int32_t width, std::int32_t height) {
    return fit == Fit::Whole ? WholeSize(width, height) : FitSize(width, height);
}

Placement PlaceWhole(std::int32_t width, std::int32_t height) {
    // An odd remainder puts the extra line below or to the right: height 107 leaves 53, so 26 rows
    // above and 27 below.
    return {(kWindowSide - width) / 2, (kWindowSide - height) / 2};
}

bool ConvertWhole(const CRasterImage& colour,
                  CRasterImage& converted,
                  std::uint8_t contrast,
                  std::uint8_t brightness,
                  bool sixteen_levels) {
    // The size bound also keeps PlaceWhole's offsets from going negative, which the copy into
    // converted relies on.
    if (!colour.IsValid() || colour.GetWidth() > kWindowSide || colour.GetHeight() > kWindowSide)
        return false;
    const std::int32_t width = colour.GetWidth();
    const std::int32_t height = colour.GetHeight();
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(width);

    // The steps run on a picture of the photo's own size, so that the dither sees its edges where the photo has
    // them and no error reaches the bars.
    CRasterImage working;
    converted.Release();
    if (!working.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32) ||
        !converted.Create(static_cast<std::int16_t>(kWindowSide), static_cast<std::int16_t>(kWindowSide), 32)) {
        converted.Release();
        return false;
    }
    // Copied row by row, as each picture has its own stride; colour must hold 4 bytes per pixel.
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(working.GetBits() + static_cast<std::size_t>(y) * working.GetStride(),
                    colour.GetBits() + static_cast<std::size_t>(y) * colour.GetStride(), row_bytes);
    ToGrey(working);
    ApplyContrast(working, contrast);
    ApplyBrightness(working, brightness);
    ClearColourBytes(working);
    if (sixteen_levels)
        Dither16(working);
    else
        Dither4(working);
    ClampLevels(working);
    SpreadGrey(working);

    const std::uint32_t stride = converted.GetStride();
    // Must come before the paste, which overwrites only the photo's own pixels.
    std::memset(converted.GetBits(), 255, static_cast<std::size_t>(kWindowSide) * stride);
    const Placement at = PlaceWhole(width, height);
    // For 120 x 160, at.x is 20, so each row starts 80 bytes in.
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(
            converted.GetBits() + static_cast<std::size_t>(at.y + y) * stride + 4 * static_cast<std::size_t>(at.x),
            working.GetBits() + static_cast<std::size_t>(y) * working.GetStride(), row_bytes);
    return true;
}

}  // namespace handheld
