// Plain aligned memory where no bitmap-section service exists; the pixel address is the token.
#include "platform/bitmap_memory.h"

#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

namespace platform {
namespace {

// A decoded photo is tens of megabytes written once from end to end; in 2 MiB pages it costs a few hundred
// page faults instead of thousands, which is most of what a load adds to the decode itself.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kAlignment = 16;

// The last large block given back, kept for the next picture of about its size: a program that loads photo after
// photo (releasing the last before decoding the next) then writes into memory that is mapped already instead of
// faulting it all in again.
struct SpareBlock {
    std::mutex lock;
    void* memory = nullptr;
    std::size_t bytes = 0;
};

SpareBlock& Spare() {
    static SpareBlock spare;
    return spare;
}

void* TakeSpare(std::size_t bytes) {
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    void* memory = nullptr;
    if (spare.memory && spare.bytes >= bytes && spare.bytes - bytes <= bytes / 4)
        memory = spare.memory;
    else
        std::free(spare.memory);
    spare.memory = nullptr;
    spare.bytes = 0;
    return memory;
}

void KeepAsSpare(void* memory, std::size_t bytes) {
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    std::free(spare.memory);
    spare.memory = memory;
    spare.bytes = bytes;
}

std::size_t Rounded(std::size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

BitmapSection CreateBitmapSection(const void* /*header*/, std::size_t pixel_bytes) {
    BitmapSection section;
    const std::size_t rounded = Rounded(pixel_bytes);
    if (rounded == 0)
        return section;
    const bool large = rounded >= kLargePage;
    void* memory = large ? TakeSpare(rounded) : nullptr;
    if (!memory) {
        if (posix_memalign(&memory, large ? kLargePage : kAlignment, rounded) != 0)
            return section;
#ifdef MADV_HUGEPAGE
        if (large)
            madvise(memory, rounded / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
    }
    section.pixels = static_cast<std::uint8_t*>(memory);
    section.handle = section.pixels;
    section.bytes = pixel_bytes;
    return section;
}

void DestroyBitmapSection(BitmapSection& section) {
    const std::size_t rounded = Rounded(section.bytes);
    if (section.pixels && rounded >= kLargePage)
        KeepAsSpare(section.pixels, rounded);
    else
        std::free(section.pixels);
    section = BitmapSection{};
}

}  // namespace platform
