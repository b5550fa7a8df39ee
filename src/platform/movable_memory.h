// Movable memory: global memory that Windows may move until it is locked (GlobalAlloc), the C heap elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A block of size bytes (at least one), or null when there is no memory for it. Only the handle is known until
// the block is locked.
void* AllocateMovable(std::size_t size);
// The block's address, the same for every lock; null when it cannot be locked.
std::uint8_t* LockMovable(void* handle);
// Unlocks the block when it was locked, then frees it.
void FreeMovable(void* handle, bool locked);

}  // namespace platform
