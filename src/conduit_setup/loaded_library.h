// LoadedLibrary: one load of a DLL, released exactly once when its owner goes.
#pragma once

#include <windows.h>

#include <utility>

class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    // Takes over a module from LoadLibraryA; null is an empty owner.
    explicit LoadedLibrary(HMODULE module) : module_(module) {}
    ~LoadedLibrary() { Release(); }

    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LoadedLibrary(LoadedLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
        if (this != &other) {
            Release();
            module_ = std::exchange(other.module_, nullptr);
        }
        return *this;
    }

    bool IsLoaded() const { return module_ != nullptr; }
    HMODULE Get() const { return module_; }

    // The entry point of that plain name as a function of type Fn, or null when the library has none (or
    // nothing is loaded).
    template <typename Fn>
    Fn Find(const char* name) const {
        if (module_ == nullptr)
            return nullptr;
        // Through void*: GetProcAddress's own function type has nothing to do with the entry point's.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    void Release() {
        if (module_ != nullptr)
            FreeLibrary(std::exchange(module_, nullptr));
    }

  private:
    HMODULE module_ = nullptr;
};
