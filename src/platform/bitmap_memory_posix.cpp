// Plain aligned memory where no bitmap-section service exists; the pixel address is the token.
#include "platform/bitmap_memory.h"

#include <cstdlib>

#include <sys/mman.h>

namespace platform {

BitmapSection CreateBitmapSection(const void* /*header*/, std::size_t pixel_bytes) {
    constexpr std::size_t kAlignment = 16;
    std::size_t rounded = (pixel_bytes + kAlignment - 1) / kAlignment * kAlignment;
    BitmapSection section;
    if (rounded == 0)
        return section;
    // A decoded photo is tens of megabytes written once from end to end; in 2 MiB pages it costs a few hundred
    // page faults instead of thousands, which is most of what a load adds to the decode itself.
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const bool large = rounded >= kLargePage;
    void* memory = nullptr;
    if (posix_memalign(&memory, large ? kLargePage : kAlignment, rounded) != 0)
        return section;
#ifdef MADV_HUGEPAGE
    if (large)
        madvise(memory, rounded / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
    section.pixels = static_cast<std::uint8_t*>(memory);
    section.handle = section.pixels;
    return section;
}

void DestroyBitmapSection(BitmapSection& section) {
    std::free(section.pixels);
    section = BitmapSection{};
}

}  // namespace platform
