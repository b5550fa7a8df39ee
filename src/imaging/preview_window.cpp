// The window drawn for the screen: one pass over the 160 rows, each row built once and repeated scale times.
#include "imaging/preview_window.h"

#include <cstring>

#include "imaging/handheld_conversion.h"

namespace handheld {

// The factors are 255 / 15 and 255 / 3, so the top level comes out as exactly 255. For a value of
// 200, 16 levels give 12 * 17 = 204 and 4 levels give 3 * 85 = 255.
std::uint8_t ShownGrey(std::uint8_t value, bool sixteen_levels) {
    // The file keeps the top 2 (or 4) bits of the value as the level, so the value's level is those bits.
    return sixteen_levels ? static_cast<std::uint8_t>((value >> 4) * 17) : static_cast<std::uint8_t>((value >> 6) * 85);
}

bool DrawWindow(const CRasterImage& picture,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::int32_t scale,
                WindowColours colours,
                bool sixteen_levels,
                CRasterImage& target) {
    constexpr std::int32_t kLargestScale = 8;
    const std::int32_t side = kWindowSide * scale;
    const bool inside = picture.IsValid() && picture.GetBitCount() == 32 && pan_x >= 0 && pan_y >= 0 &&
                        pan_x + kWindowSide <= picture.GetWidth() && pan_y + kWindowSide <= picture.GetHeight();
    // The upper limit keeps side at 1280 or less, which fits the 16-bit sizes Create is given.
    if (!inside || scale < 1 || scale > kLargestScale) {
        target.Release();
        return false;
    }
    // A target that already has the right shape is drawn over in place, so repeated draws at one
    // scale allocate nothing. No clearing is needed, as the loops write each of its pixels.
    if (!target.IsValid() || target.GetWidth() != side || target.GetHeight() != side || target.GetBitCount() != 32) {
        target.Release();
        if (!target.Create(static_cast<std::int16_t>(side), static_cast<std::int16_t>(side), 32)) {
            target.Release();
            return false;
        }
    }
    const std::uint32_t stride = target.GetStride();
    for (std::int32_t y = 0; y < kWindowSide; ++y) {
        const std::uint8_t* in = picture.GetBits() + static_cast<std::size_t>(pan_y + y) * picture.GetStride() +
                                 4 * static_cast<std::size_t>(pan_x);
        // With scale 3, picture row 2 starts at target row 6, and the copies below fill rows 7 and
        // 8.
        std::uint8_t* first = target.GetBits() + static_cast<std::size_t>(y) * scale * stride;
        std::uint8_t* out = first;
        for (std::int32_t x = 0; x < kWindowSide; ++x, in += 4) {
            std::uint8_t pixel[4] = {in[0], in[1], in[2], in[3]};
            if (colours == WindowColours::HandheldGreys) {
                // Only the first byte of the pixel is read, so the converted picture must carry
                // its grey there.
                const std::uint8_t grey = ShownGrey(in[0], sixteen_levels);
                pixel[0] = pixel[1] = pixel[2] = grey;
                // The spare byte is 0 in this mode, while AsStored carries over the picture's own.
                pixel[3] = 0;
            }
            for (std::int32_t k = 0; k < scale; ++k, out += 4)
                std::memcpy(out, pixel, 4);
        }
        // Starts at 1 because the first row is already drawn; at scale 1 nothing is copied.
        for (std::int32_t k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<std::size_t>(k) * stride, first, 4 * static_cast<std::size_t>(side));
    }
    return true;
}

}  // namespace handheld
