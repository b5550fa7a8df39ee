// Wraps two methods of the library's memory manager (both of its public interface): request_virt_barray, to
// note the whole-picture coefficient buffers a decoder asks for, and realize_virt_arrays, after which they are
// allocated but not yet touched, to hand their pages to madvise.
#include "imaging/coefficient_memory.h"
#include "jpeg_internals/large_pages.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace coefficient_memory {
namespace {
std::atomic<bool> g_one_of_many{false};
}  // namespace

void SetOneOfMany(bool one_of_many) {
    g_one_of_many.store(one_of_many);
}

bool IsOneOfMany() {
    return g_one_of_many.load();
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

using RequestBlockArray = jvirt_barray_ptr (*)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
using RealizeArrays = void (*)(j_common_ptr);

// The library's own methods: the same functions for every decompression object, noted from the first.
std::atomic<RequestBlockArray> g_request{nullptr};
std::atomic<RealizeArrays> g_realize{nullptr};

// The buffers one decoder asked for, kept per thread, as a decoder is used by one thread from its creation on:
// no destructor, so a longjmp out of the library may leave it anywhere; UseLargePages empties it for each new
// decoder.
struct Requested {
    jvirt_barray_ptr array;
    JDIMENSION blocks_per_row;
    JDIMENSION rows;
};
struct Requests {
    j_common_ptr owner;
    int count;
    Requested entry[MAX_COMPONENTS];
};
thread_local Requests t_requests;

constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;

jvirt_barray_ptr RequestAndNote(j_common_ptr cinfo,
                                int pool,
                                boolean pre_zero,
                                JDIMENSION blocks_per_row,
                                JDIMENSION rows,
                                JDIMENSION max_access) {
    const jvirt_barray_ptr array = g_request.load()(cinfo, pool, pre_zero, blocks_per_row, rows, max_access);
    // Only pre-zeroed buffers (a progressive photo's) may be looked at before they are written.
    Requests& requests = t_requests;
    if (pre_zero && rows > 0 && blocks_per_row > 0 && requests.owner == cinfo && requests.count < MAX_COMPONENTS)
        requests.entry[requests.count++] = {array, blocks_per_row, rows};
    return array;
}

void AdviseAligned(std::uintptr_t start, std::uintptr_t end) {
    const std::uintptr_t aligned_start = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t aligned_end = end & ~(kLargePage - 1);
    if (aligned_end > aligned_start)
        madvise(reinterpret_cast<void*>(aligned_start), aligned_end - aligned_start, MADV_HUGEPAGE);
}

void RealizeOnLargePages(j_common_ptr cinfo) {
    g_realize.load()(cinfo);
    Requests& requests = t_requests;
    if (requests.owner != cinfo)
        return;
    for (int i = 0; i < requests.count; ++i) {
        const Requested& noted = requests.entry[i];
        // The first and last block rows (reading them only clears them, as the library does before the first
        // write): advised only when the rows lie in one piece between them, as the library allocates them.
        JBLOCKROW first = (*cinfo->mem->access_virt_barray)(cinfo, noted.array, 0, 1, FALSE)[0];
        JBLOCKROW last = (*cinfo->mem->access_virt_barray)(cinfo, noted.array, noted.rows - 1, 1, FALSE)[0];
        if (last != first + static_cast<std::size_t>(noted.rows - 1) * noted.blocks_per_row)
            continue;
        AdviseAligned(reinterpret_cast<std::uintptr_t>(first),
                      reinterpret_cast<std::uintptr_t>(last + noted.blocks_per_row));
    }
    requests.count = 0;
}

}  // namespace

void AdviseLargePages(void* start, unsigned long long bytes) {
    if (g_one_of_many.load())
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    AdviseAligned(first, first + static_cast<std::uintptr_t>(bytes));
}

void UseLargePages(jpeg_common_struct* cinfo) {
    jpeg_memory_mgr& memory = *cinfo->mem;
    if (g_one_of_many.load() || memory.request_virt_barray == RequestAndNote)
        return;
    g_request.store(memory.request_virt_barray);
    g_realize.store(memory.realize_virt_arrays);
    t_requests.owner = cinfo;
    t_requests.count = 0;
    memory.request_virt_barray = RequestAndNote;
    memory.realize_virt_arrays = RealizeOnLargePages;
}
#else
void AdviseLargePages(void*, unsigned long long) {}
void UseLargePages(jpeg_common_struct*) {}
#endif

}  // namespace coefficient_memory
