// unwind_check: linked as the portable program is (the C++ runtime and the GCC unwinder inside, with the
// program's own object look-up), throws through frames of the program and of the C library (qsort calling a
// comparison that throws) and catches. Exit code 0 when every exception was caught with its frames' objects
// destroyed, and the look-up the unwinder called being the program's own.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

int g_destroyed = 0;

struct Guard {
    ~Guard() { ++g_destroyed; }
};

[[gnu::noinline]] void Descend(int depth) {
    Guard guard;
    if (depth == 0)
        throw std::runtime_error("bottom");
    Descend(depth - 1);
}

int ThrowingComparison(const void*, const void*) {
    Guard guard;
    throw std::runtime_error("compared");
}

// True when _dl_find_object is defined in this program rather than in the C library.
bool LookUpIsOwn() {
    Dl_info own{};
    Dl_info look_up{};
    return dladdr(reinterpret_cast<void*>(&ThrowingComparison), &own) != 0 &&
           dladdr(reinterpret_cast<void*>(&_dl_find_object), &look_up) != 0 && own.dli_fbase == look_up.dli_fbase;
}

}  // namespace

int main() {
    if (!LookUpIsOwn()) {
        std::puts("_dl_find_object is not the program's own");
        return 1;
    }
    int caught = 0;
    try {
        Descend(4);
    } catch (const std::runtime_error&) {
        ++caught;
    }
    try {
        std::vector<int>().at(1);
    } catch (const std::out_of_range&) {
        ++caught;
    }
    try {
        int values[] = {3, 1, 2};
        std::qsort(values, 3, sizeof values[0], ThrowingComparison);
    } catch (const std::runtime_error&) {
        ++caught;
    }
    std::printf("caught %d of 3, %d frames' objects destroyed\n", caught, g_destroyed);
    return caught == 3 && g_destroyed == 6 ? 0 : 1;
}
