// The portable program's own object look-up against the C library's _dl_find_object, which the build machine's
// glibc has: the GCC unwinder linked into that program reads its answers to find every frame's unwind tables.
#include "platform/loaded_object_posix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

int g_in_data = 1;

void* CodeOfThisProgram() {
    return reinterpret_cast<void*>(&CodeOfThisProgram);
}

TEST(LoadedObject, FindsWhatTheCLibraryFinds) {
    // Code of the test program, its data, and code of the C library.
    for (void* address : {CodeOfThisProgram(), static_cast<void*>(&g_in_data), reinterpret_cast<void*>(&std::fputs)}) {
        dl_find_object expected{};
        dl_find_object found{};
        ASSERT_EQ(_dl_find_object(address, &expected), 0) << address;
        ASSERT_EQ(platform::FindLoadedObject(address, &found), 0) << address;
        EXPECT_NE(found.dlfo_eh_frame, nullptr) << address;
        EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame) << address;
        EXPECT_LE(found.dlfo_map_start, address);
        EXPECT_GT(found.dlfo_map_end, address);
    }
}

TEST(LoadedObject, AnAddressOutsideEveryObjectIsNotFound) {
    const auto heap = std::make_unique<char[]>(64);
    int on_stack = 0;
    for (void* address : {static_cast<void*>(heap.get()), static_cast<void*>(&on_stack)}) {
        dl_find_object expected{};
        ASSERT_EQ(_dl_find_object(address, &expected), -1) << address;
        dl_find_object found{};
        found.dlfo_eh_frame = &found;
        EXPECT_EQ(platform::FindLoadedObject(address, &found), -1) << address;
        EXPECT_EQ(found.dlfo_eh_frame, &found) << "the result was changed";
    }
}

}  // namespace
