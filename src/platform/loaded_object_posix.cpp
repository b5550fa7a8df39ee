// The loaded object of an address, from the program headers of every loaded object.
#include "platform/loaded_object_posix.h"

#include <link.h>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

struct Search {
    std::uintptr_t address;
    dl_find_object* result;
};

// dl_iterate_phdr's callback: 1 (the walk stops) when info's object holds the address, having filled the result.
int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    std::uintptr_t start = UINTPTR_MAX;
    std::uintptr_t end = 0;
    bool holds = false;
    void* eh_frame = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const std::uintptr_t first = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            start = std::min(start, first);
            end = std::max(end, first + header.p_memsz);
            holds = holds || (search.address >= first && search.address - first < header.p_memsz);
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            eh_frame = reinterpret_cast<void*>(first);
        }
    }
    if (!holds)
        return 0;
    *search.result = dl_find_object{};
    search.result->dlfo_map_start = reinterpret_cast<void*>(start);
    search.result->dlfo_map_end = reinterpret_cast<void*>(end);
    search.result->dlfo_eh_frame = eh_frame;
    return 1;
}

}  // namespace

int FindLoadedObject(void* address, dl_find_object* result) {
    Search search{reinterpret_cast<std::uintptr_t>(address), result};
    return dl_iterate_phdr(VisitObject, &search) != 0 ? 0 : -1;
}

}  // namespace platform
