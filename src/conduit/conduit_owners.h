// The conduit's owners of Windows handles. The conduit shares no code with the programs, so it keeps its own
// here, one small uncopyable type for each kind of handle it holds.
#pragma once

#include <windows.h>
#include <wininet.h>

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

}  // namespace conduit
