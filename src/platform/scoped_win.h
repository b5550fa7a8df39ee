// Owners of Windows handles: one small uncopyable type for each kind of handle, each giving its handle back
// the one way that kind is given back, exactly once, when the owner goes.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <utility>

namespace platform {

// A kernel handle (process, thread, file, event) closed with CloseHandle. Both null and INVALID_HANDLE_VALUE
// are empty, so the result of any call that makes one can be taken as it is.
class ScopedHandle {
  public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr; }
    // Closes the handle now (false when CloseHandle failed) and leaves the owner empty.
    bool Reset() {
        if (handle_ == nullptr)
            return true;
        return CloseHandle(std::exchange(handle_, nullptr)) != FALSE;
    }

  private:
    HANDLE handle_ = nullptr;
};

// One load of a DLL, freed with FreeLibrary. Movable, so a function can hand a loaded library to its caller.
class ScopedModule {
  public:
    ScopedModule() = default;
    // Takes over a module from LoadLibrary or LoadLibraryEx; null is an empty owner.
    explicit ScopedModule(HMODULE module) : module_(module) {}
    ~ScopedModule() { Reset(); }
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    ScopedModule(ScopedModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    ScopedModule& operator=(ScopedModule&& other) noexcept {
        if (this != &other) {
            Reset();
            module_ = std::exchange(other.module_, nullptr);
        }
        return *this;
    }

    HMODULE Get() const { return module_; }
    bool IsLoaded() const { return module_ != nullptr; }

    // The entry point of that plain name as a function of type Fn, or null when the library has none (or
    // nothing is loaded).
    template <typename Fn>
    Fn Find(const char* name) const {
        if (module_ == nullptr)
            return nullptr;
        // Through void*: GetProcAddress's own function type has nothing to do with the entry point's.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    void Reset() {
        if (module_ != nullptr)
            FreeLibrary(std::exchange(module_, nullptr));
    }

  private:
    HMODULE module_ = nullptr;
};

// An open registry key, closed with RegCloseKey. Put() is the out-parameter of RegOpenKeyEx and RegCreateKeyEx.
class ScopedRegKey {
  public:
    ScopedRegKey() = default;
    explicit ScopedRegKey(HKEY key) : key_(key) {}
    ~ScopedRegKey() { Reset(); }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    HKEY Get() const { return key_; }
    bool IsValid() const { return key_ != nullptr; }
    // Empties the owner and gives the address a call writes a new key into.
    HKEY* Put() {
        Reset();
        return &key_;
    }
    void Reset() {
        if (key_ != nullptr)
            RegCloseKey(std::exchange(key_, nullptr));
    }

  private:
    HKEY key_ = nullptr;
};

// A GDI object made by the program (a font, a bitmap, a brush, a pen), deleted with DeleteObject. It must not be
// selected into a DC any more when its owner goes.
template <typename T>
class ScopedGdiObject {
  public:
    ScopedGdiObject() = default;
    explicit ScopedGdiObject(T object) : object_(object) {}
    ~ScopedGdiObject() { Reset(); }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

    T Get() const { return object_; }
    bool IsValid() const { return object_ != nullptr; }
    void Reset(T object = nullptr) {
        if (object_ != nullptr)
            DeleteObject(object_);
        object_ = object;
    }

  private:
    T object_ = nullptr;
};

using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;

// A memory DC from CreateCompatibleDC, deleted with DeleteDC.
class ScopedMemoryDc {
  public:
    explicit ScopedMemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~ScopedMemoryDc() {
        if (dc_ != nullptr)
            DeleteDC(dc_);
    }
    ScopedMemoryDc(const ScopedMemoryDc&) = delete;
    ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;

    HDC Get() const { return dc_; }

  private:
    HDC dc_;
};

// A window's DC got with GetDC, given back with ReleaseDC.
class ScopedGetDc {
  public:
    explicit ScopedGetDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedGetDc() {
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    ScopedGetDc(const ScopedGetDc&) = delete;
    ScopedGetDc& operator=(const ScopedGetDc&) = delete;

    HDC Get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A paint session of WM_PAINT: BeginPaint when made, EndPaint when it goes.
class ScopedPaint {
  public:
    explicit ScopedPaint(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~ScopedPaint() { EndPaint(window_, &paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;

    HDC Get() const { return dc_; }

  private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// An object selected into a DC for one scope; the object selected before comes back at its end.
class ScopedSelectObject {
  public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelectObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

    // False when the object could not be selected.
    bool IsSelected() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A menu from CreateMenu or CreatePopupMenu that no window owns, destroyed with DestroyMenu.
class ScopedMenu {
  public:
    explicit ScopedMenu(HMENU menu) : menu_(menu) {}
    ~ScopedMenu() {
        if (menu_ != nullptr)
            DestroyMenu(menu_);
    }
    ScopedMenu(const ScopedMenu&) = delete;
    ScopedMenu& operator=(const ScopedMenu&) = delete;

    HMENU Get() const { return menu_; }

  private:
    HMENU menu_;
};

// The dropped-files handle of WM_DROPFILES, given back with DragFinish once the names are read.
class ScopedDrop {
  public:
    explicit ScopedDrop(HDROP drop) : drop_(drop) {}
    ~ScopedDrop() {
        if (drop_ != nullptr)
            DragFinish(drop_);
    }
    ScopedDrop(const ScopedDrop&) = delete;
    ScopedDrop& operator=(const ScopedDrop&) = delete;

    HDROP Get() const { return drop_; }

  private:
    HDROP drop_;
};

// A window the program made on its own (not one a dialog template made), destroyed with DestroyWindow.
class ScopedWindow {
  public:
    ScopedWindow() = default;
    explicit ScopedWindow(HWND window) : window_(window) {}
    ~ScopedWindow() { Reset(); }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    HWND Get() const { return window_; }
    bool IsValid() const { return window_ != nullptr; }
    void Reset(HWND window = nullptr) {
        if (window_ != nullptr)
            DestroyWindow(window_);
        window_ = window;
    }

  private:
    HWND window_ = nullptr;
};

// The single-instance guard: a named mutex that every copy of a program creates and the copy that runs holds while it
// runs, so that a copy started while it is closing can wait for it to end.
class InstanceMutex {
  public:
    explicit InstanceMutex(const char* name) {
        SetLastError(0);
        mutex_ = CreateMutexA(nullptr, TRUE, name);
        // ERROR_ALREADY_EXISTS, or no handle at all (the name is held by a copy we may not open): another copy runs.
        alone_ = GetLastError() == 0 && mutex_ != nullptr;
    }
    ~InstanceMutex() {
        if (mutex_ != nullptr) {
            if (alone_)
                ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;

    // True when no other copy held the name when this one was made, or once WaitForOnlyInstance has taken it.
    bool IsOnlyInstance() const { return alone_; }

    // Waits up to timeout ms for the copy that holds the name to end (or let it go); true when this copy then
    // holds it and is the only one.
    bool WaitForOnlyInstance(DWORD timeout) {
        if (alone_)
            return true;
        if (mutex_ == nullptr)
            return false;
        const DWORD result = WaitForSingleObject(mutex_, timeout);
        // An abandoned mutex is one whose holder ended without letting go: this copy holds it now all the same.
        alone_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return alone_;
    }

  private:
    HANDLE mutex_ = nullptr;
    bool alone_ = false;
};

}  // namespace platform
