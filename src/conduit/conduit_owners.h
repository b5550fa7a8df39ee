// The conduit's owners of Windows handles. The conduit uses none of the programs' code, so it keeps its own
// here, one small uncopyable type for each kind of handle it holds.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>
#include <utility>

namespace conduit {

// A WinINet handle (session, connection, request), closed with InternetCloseHandle.
class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (handle_)
            InternetCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }

  private:
    HINTERNET handle_;
};

// A kernel handle (a thread, a file), closed with CloseHandle; null and INVALID_HANDLE_VALUE are both empty.
class KernelHandle {
  public:
    explicit KernelHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    ~KernelHandle() { Close(); }
    HANDLE get() const { return handle_; }
    // Closes the handle now; false when CloseHandle failed (for a file: its last writes may be lost).
    bool Close() { return handle_ == nullptr || CloseHandle(std::exchange(handle_, nullptr)) != FALSE; }

  private:
    HANDLE handle_;
};

// A reference on a module taken with GetModuleHandleEx, given back with FreeLibrary unless handed on (Release) to
// whoever frees it instead, such as a thread that ends with FreeLibraryAndExitThread.
class ModuleReference {
  public:
    explicit ModuleReference(HMODULE module) : module_(module) {}
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;
    ~ModuleReference() {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }
    // The reference is no longer this owner's to give back.
    void Release() { module_ = nullptr; }

  private:
    HMODULE module_;
};

// An open registry key, closed with RegCloseKey.
class RegistryKey {
  public:
    explicit RegistryKey(HKEY key) : key_(key) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_)
            RegCloseKey(key_);
    }
    HKEY get() const { return key_; }

  private:
    HKEY key_;
};

// The file being written; removed again unless the download is kept.
class PartFile {
  public:
    explicit PartFile(std::string path) : path_(std::move(path)) {
        file_ = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
        if (!kept_)
            DeleteFileA(path_.c_str());
    }
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    bool Write(const void* bytes, DWORD count) {
        DWORD written = 0;
        return WriteFile(file_, bytes, count, &written, nullptr) && written == count;
    }
    bool Keep() {
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        kept_ = closed;
        return closed;
    }

  private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool kept_ = false;
};

}  // namespace conduit
