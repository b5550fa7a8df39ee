// tavirel-convert on Linux and other POSIX systems: the arguments as given, the lines to the standard streams.
#include <iostream>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/convert_command.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The JPEG library's large buffers (a progressive photo's coefficients, up to 18 MB a component at 3840 x
    // 2400) come from the heap and stay there once freed, so the next photo of a batch finds them mapped and
    // faulted in already, instead of every photo mapping, faulting in and unmapping its own, which on Linux also
    // takes the process's memory lock that every thread of a batch waits for. A photo's peak is the same either
    // way; a batch keeps each worker's largest photo's buffers until it ends.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunConvert(args, std::cout, std::cerr);
}
