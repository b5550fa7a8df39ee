// Plain aligned memory where no bitmap-section service exists; the pixel address is the token.
#include "platform/bitmap_memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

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

// A fresh large block is faulted in by two helper threads while the decoder fills it from the top, a few
// megabytes ahead of it: the first picture of a process then costs about what a later one does, instead of
// paying for the kernel's mapping and clearing of every page in the decoder's own thread. The helpers only ask
// the kernel to map the pages (MADV_POPULATE_WRITE leaves what is written there alone), and they are stopped
// before the block is freed or kept.
class Prefaulter {
public:
    Prefaulter() { pthread_atfork(LockForFork, UnlockInParent, ForgetInChild); }
    ~Prefaulter() { Stop(); }
    Prefaulter(const Prefaulter&) = delete;
    Prefaulter& operator=(const Prefaulter&) = delete;

    // Starts on memory (its whole pages), after stopping any earlier helpers.
    void Start(std::uint8_t* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
        const std::lock_guard<std::mutex> hold(lock_);
        StopLocked();
        const long page = sysconf(_SC_PAGESIZE);
        bytes = page > 0 ? bytes / static_cast<std::size_t>(page) * static_cast<std::size_t>(page) : 0;
        if (bytes == 0)
            return;
        stop_ = false;
        next_ = 0;
        memory_ = memory;
        bytes_ = bytes;
        // Where a helper cannot start, the decoder faults its share in itself.
        for (Helper& helper : helpers_)
            helper.running = pthread_create(&helper.thread, nullptr, Populate, this) == 0;
#else
        (void)memory;
        (void)bytes;
#endif
    }

    // Waits for the helpers when they work on memory, which is about to be freed or kept.
    void StopIfOn(const void* memory) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (memory_ == memory)
            StopLocked();
    }

    void Stop() {
        const std::lock_guard<std::mutex> hold(lock_);
        StopLocked();
    }

private:
    static constexpr std::size_t kStep = kLargePage;

    struct Helper {
        pthread_t thread;
        bool running = false;
    };

    // Steps in order from the top, each taken by the first free helper.
    static void* Populate(void* self) {
#ifdef MADV_POPULATE_WRITE
        auto& prefaulter = *static_cast<Prefaulter*>(self);
        const std::size_t bytes = prefaulter.bytes_;
        for (std::size_t done; !prefaulter.stop_ && (done = prefaulter.next_.fetch_add(kStep)) < bytes;)
            madvise(prefaulter.memory_ + done, bytes - done < kStep ? bytes - done : kStep, MADV_POPULATE_WRITE);
#endif
        return nullptr;
    }

    // A child of fork has none of the parent's threads (and its own copy of the memory); the lock is held across
    // the fork, so that the child's copy is in a known state.
    static void LockForFork() {
        Instance().lock_.lock();
    }
    static void UnlockInParent() {
        Instance().lock_.unlock();
    }
    static void ForgetInChild() {
        Prefaulter& prefaulter = Instance();
        for (Helper& helper : prefaulter.helpers_)
            helper.running = false;
        prefaulter.memory_ = nullptr;
        prefaulter.lock_.unlock();
    }

    void StopLocked() {
        stop_ = true;
        for (Helper& helper : helpers_) {
            if (helper.running)
                pthread_join(helper.thread, nullptr);
            helper.running = false;
        }
        memory_ = nullptr;
    }

public:
    static Prefaulter& Instance() {
        static Prefaulter prefaulter;
        return prefaulter;
    }

private:
    std::mutex lock_;
    Helper helpers_[2];
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
    std::uint8_t* memory_ = nullptr;  // the block being populated, bytes_ of it
    std::size_t bytes_ = 0;
};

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
        if (large)
            Prefaulter::Instance().Start(static_cast<std::uint8_t*>(memory), rounded);
    }
    section.pixels = static_cast<std::uint8_t*>(memory);
    section.handle = section.pixels;
    section.bytes = pixel_bytes;
    return section;
}

void DestroyBitmapSection(BitmapSection& section) {
    const std::size_t rounded = Rounded(section.bytes);
    if (section.pixels && rounded >= kLargePage)
        Prefaulter::Instance().StopIfOn(section.pixels);
    if (section.pixels && rounded >= kLargePage)
        KeepAsSpare(section.pixels, rounded);
    else
        std::free(section.pixels);
    section = BitmapSection{};
}

}  // namespace platform
