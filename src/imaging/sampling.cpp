// The sampling of the streaming load: the fitted colour picture's lines as stored rows and columns.
#include "imaging/sampling.h"

#include <cstring>

namespace sampled_decode {

void Sampling::CopyLine(std::int32_t from, std::int32_t to) const {
    const std::int32_t count = columns.Count();
    if (element_step == 4) {
        std::memcpy(Pixel(to, 0), Pixel(from, 0), 4 * static_cast<std::size_t>(count));
        return;
    }
    for (std::int32_t e = 0; e < count; ++e)
        std::memcpy(Pixel(to, e), Pixel(from, e), 4);
}

Sampling SampleUpright(CRasterImage& colour,
                       std::int32_t stored_width,
                       std::int32_t stored_height,
                       exif::Orientation orientation) {
    const bool swapped = exif::SwapsSides(orientation);
    const std::int32_t width = colour.GetWidth();
    const std::int32_t height = colour.GetHeight();
    const auto stride = static_cast<std::ptrdiff_t>(colour.GetStride());
    // Swapped, the stored rows are the upright columns and the stored columns the upright rows.
    return Sampling{SampledAxis(stored_height, swapped ? width : height, exif::ReversesRows(orientation)),
                    SampledAxis(stored_width, swapped ? height : width, exif::ReversesColumns(orientation)),
                    colour.GetBits(), swapped ? 4 : stride, swapped ? stride : 4};
}

}  // namespace sampled_decode
