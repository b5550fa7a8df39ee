// Movable memory from GlobalAlloc.
#include "platform/movable_memory.h"

#include <windows.h>

namespace platform {

// LockMovable turns GlobalAlloc's handle into an address and adds a lock, of which FreeMovable
// takes back just one before freeing.
void* AllocateMovable(std::size_t size) {
    return GlobalAlloc(GMEM_MOVEABLE, size);
}

std::uint8_t* LockMovable(void* handle) {
    return static_cast<std::uint8_t*>(GlobalLock(handle));
}

void FreeMovable(void* handle, bool locked) {
    if (locked)
        GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace platform
