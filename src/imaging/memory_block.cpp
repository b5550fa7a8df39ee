// CMemoryBlock over the platform's movable memory.
#include "imaging/memory_block.h"

#include "platform/movable_memory.h"

CMemoryBlock::CMemoryBlock(std::uint32_t size) : size_(size) {
    handle_ = platform::AllocateMovable(size);
    allocated_ = handle_ != nullptr;
}

CMemoryBlock::~CMemoryBlock() {
    if (handle_)
        platform::FreeMovable(handle_, locked_);
}

std::uint8_t* CMemoryBlock::Lock() {
    if (!allocated_)
        return nullptr;
    // locked_ is set only once an address has come back, so after a failed lock the next call
    // tries again, while a successful one is never repeated.
    if (!locked_) {
        address_ = platform::LockMovable(handle_);
        locked_ = address_ != nullptr;
    }
    return address_;
}
