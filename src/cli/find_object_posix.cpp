// The unwinder's object look-up for the portable Linux program. Its GCC unwinder is linked in; built against a
// newer C library, that unwinder finds the object of a code address through _dl_find_object, which only glibc 2.35
// and later have. Defined here, in the program itself, the call comes to this one instead, and the program still
// runs on glibc 2.34.
#include "platform/loaded_object_posix.h"

extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(void* address, dl_find_object* result) noexcept {
    return platform::FindLoadedObject(address, result);
}
