// Plain aligned memory where no bitmap-section service exists; the pixel address is the token.
#include "platform/bitmap_memory.h"

#include <cstdlib>

namespace platform {

BitmapSection CreateBitmapSection(const void* /*header*/, std::size_t pixel_bytes) {
    constexpr std::size_t kAlignment = 16;
    std::size_t rounded = (pixel_bytes + kAlignment - 1) / kAlignment * kAlignment;
    BitmapSection section;
    if (rounded == 0)
        return section;
    section.pixels = static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, rounded));
    section.handle = section.pixels;
    return section;
}

void DestroyBitmapSection(BitmapSection& section) {
    std::free(section.pixels);
    section = BitmapSection{};
}

}  // namespace platform
