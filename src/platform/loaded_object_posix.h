// Which loaded object (the program or a shared library) holds an address, found through dl_iterate_phdr, which
// every glibc has, for C libraries older than glibc 2.35's _dl_find_object.
#pragma once

#include <dlfcn.h>

namespace platform {

// As _dl_find_object for the unwinder: 0 and result filled in (the object's mapped range and its PT_GNU_EH_FRAME
// header, nullptr when it has none; the link map, which the unwinder does not read, left null) when a loaded
// object's segments hold address, else -1 with result untouched.
int FindLoadedObject(void* address, dl_find_object* result);

}  // namespace platform
