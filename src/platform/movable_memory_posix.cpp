// Without movable memory a block is the C heap's, its handle its address.
#include "platform/movable_memory.h"

#include <cstdlib>

namespace platform {

void* AllocateMovable(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

std::uint8_t* LockMovable(void* handle) {
    return static_cast<std::uint8_t*>(handle);
}

void FreeMovable(void* handle, bool /*locked*/) {
    std::free(handle);
}

}  // namespace platform
