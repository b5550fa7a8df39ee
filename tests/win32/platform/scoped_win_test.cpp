// The handle owners under Wine: each gives its handle back exactly once, and the single-instance guard tells a
// second copy from the first.
#include "platform/scoped_win.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Checks the owners by asking Windows about the raw handles they were given. The event, selection,
// menu and window tests keep the raw value, let an owner go out of scope in an inner block and
// then query that value again, so the release has to come from the destructor. IsOpenHandle serves
// the event: GetHandleInformation fails once a handle is closed.
bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(ScopedWin, KernelHandleIsClosedOnceAndInvalidIsEmpty) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        const platform::ScopedHandle owner(event);
        EXPECT_TRUE(owner.IsValid());
        EXPECT_TRUE(IsOpenHandle(event));
    }
    // Asked before anything else creates a handle, because Windows may give a closed handle's
    // number out again.
    EXPECT_FALSE(IsOpenHandle(event));

    // INVALID_HANDLE_VALUE is not null, so a bare null check would take it for a handle.
    platform::ScopedHandle invalid(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_TRUE(invalid.Reset());
}

TEST(ScopedWin, ModuleMovesToItsLastOwner) {
    HMODULE module = LoadLibraryA("shell32.dll");
    ASSERT_NE(module, nullptr);
    platform::ScopedModule first(module);
    platform::ScopedModule second(std::move(first));
    // The source must be empty after the move, or two owners would each drop the one reference
    // LoadLibraryA took.
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_NE(second.Find<FARPROC>("ShellExecuteA"), nullptr);
    EXPECT_EQ(second.Find<FARPROC>("NoSuchEntryPoint"), nullptr);
    second.Reset();
    EXPECT_FALSE(second.IsLoaded());
}

TEST(ScopedWin, SelectedObjectComesBackAtTheEndOfTheScope) {
    const platform::ScopedMemoryDc dc(nullptr);
    ASSERT_NE(dc.Get(), nullptr);
    const platform::ScopedBitmap bitmap(CreateCompatibleBitmap(dc.Get(), 4, 4));
    ASSERT_TRUE(bitmap.IsValid());
    // A new memory DC already has a default bitmap selected, and that is what must come back.
    const HGDIOBJ before = GetCurrentObject(dc.Get(), OBJ_BITMAP);
    {
        const platform::ScopedSelectObject selected(dc.Get(), bitmap.Get());
        EXPECT_TRUE(selected.IsSelected());
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), bitmap.Get());
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), before);
}

TEST(ScopedWin, InstanceMutexTellsTheSecondCopy) {
    constexpr char kName[] = "Tavirel test instance guard";
    {
        const platform::InstanceMutex first(kName);
        EXPECT_TRUE(first.IsOnlyInstance());
        // Both guards live in one process, so the name has to decide, not the process.
        const platform::InstanceMutex second(kName);
        EXPECT_FALSE(second.IsOnlyInstance());
    }
    // Both gone: the name is free again.
    const platform::InstanceMutex again(kName);
    EXPECT_TRUE(again.IsOnlyInstance());
}

TEST(ScopedWin, MenuAndWindowAreDestroyed) {
    HMENU raw = CreatePopupMenu();
    ASSERT_NE(raw, nullptr);
    { const platform::ScopedMenu menu(raw); }
    EXPECT_FALSE(IsMenu(raw));

    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    { const platform::ScopedWindow owner(window); }
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
