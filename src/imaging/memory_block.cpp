// Movable global memory on Windows (GlobalAlloc), the C heap elsewhere.
#include "imaging/memory_block.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

CMemoryBlock::CMemoryBlock(std::uint32_t size) : size_(size) {
#ifdef _WIN32
    handle_ = GlobalAlloc(GMEM_MOVEABLE, size);
#else
    handle_ = std::malloc(size == 0 ? 1 : size);
#endif
    allocated_ = handle_ != nullptr;
}

CMemoryBlock::~CMemoryBlock() {
    if (!handle_)
        return;
#ifdef _WIN32
    if (locked_)
        GlobalUnlock(handle_);
    GlobalFree(handle_);
#else
    std::free(handle_);
#endif
}

std::uint8_t* CMemoryBlock::Lock() {
    if (!allocated_)
        return nullptr;
    if (!locked_) {
#ifdef _WIN32
        address_ = static_cast<std::uint8_t*>(GlobalLock(handle_));
#else
        address_ = static_cast<std::uint8_t*>(handle_);
#endif
        locked_ = address_ != nullptr;
    }
    return address_;
}
