// WinINet, synchronous, on a thread of its own: every call that can block is given the time left of the bound as
// its timeout, the body is read only as far as data is there already (so a server sending a byte a second cannot
// keep one read waiting), and redirects are followed by hand so they can be counted. Closing a request whose body
// has not ended makes WinINet read the rest of it first, which a server sending without end (a chunked body, say)
// can make last as long as it likes; so the HotSync Manager's thread waits for the download only until the bound
// has passed and then leaves that thread to finish on its own, with everything it uses in its own keeping.
#include "conduit/bounded_download.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "conduit/conduit_owners.h"

namespace conduit {
namespace {

constexpr std::uint32_t kErrorBound = 0x80004004;   // E_ABORT: the bound was reached
constexpr std::uint32_t kErrorFailed = 0x80004005;  // E_FAIL: the connection, the server or the file failed
constexpr DWORD kReadChunk = 16 * 1024;
// How long past the bound the call waits for the download thread to end by itself before leaving it behind.
constexpr DWORD kGraceMilliseconds = 1000;

class Deadline {
  public:
    explicit Deadline(std::uint32_t milliseconds) : start_(GetTickCount()), milliseconds_(milliseconds) {}
    // The milliseconds left; the difference of two tick counts is right across the counter's wrap.
    DWORD Left() const {
        const DWORD used = GetTickCount() - start_;
        return used >= milliseconds_ ? 0 : milliseconds_ - used;
    }
    bool Passed() const { return Left() == 0; }

  private:
    DWORD start_;
    std::uint32_t milliseconds_;
};

// Each blocking call may wait only as long as the bound has left (at least 1 ms: WinINet takes 0 as no limit).
void LimitWaits(HINTERNET handle, const Deadline& deadline) {
    DWORD left = deadline.Left();
    if (left == 0)
        left = 1;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionA(handle, option, &left, sizeof left);
}

bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The redirect's target made whole against the address it came from; false when there is none or it is too long.
bool RedirectTarget(HINTERNET request, const std::string& from, std::string& to) {
    std::array<char, 2048> location{};
    DWORD size = static_cast<DWORD>(location.size() - 1);
    if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr) || size == 0)
        return false;
    location[std::min<std::size_t>(size, location.size() - 1)] = '\0';
    std::array<char, 2048> combined{};
    DWORD length = static_cast<DWORD>(combined.size());
    if (!InternetCombineUrlA(from.c_str(), location.data(), combined.data(), &length, ICU_NO_ENCODE))
        return false;
    to.assign(combined.data(), std::min<std::size_t>(length, combined.size()));
    return !to.empty();
}

std::uint32_t ReadBody(HINTERNET request,
                       const DownloadBound& bound,
                       const Deadline& deadline,
                       std::vector<char>& body) {
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        if (deadline.Passed())
            return kErrorBound;
        LimitWaits(request, deadline);
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0))
            return deadline.Passed() ? kErrorBound : kErrorFailed;
        if (available == 0)
            return 0;  // the end of the body
        DWORD got = 0;
        if (!InternetReadFile(request, chunk.data(), std::min<DWORD>(available, kReadChunk), &got))
            return deadline.Passed() ? kErrorBound : kErrorFailed;
        if (got == 0)
            return 0;
        if (got > bound.bytes - std::min<std::size_t>(body.size(), bound.bytes))
            return kErrorBound;
        body.insert(body.end(), chunk.data(), chunk.data() + got);
    }
}

// The download itself, on the download thread: the body into memory, or an error.
std::uint32_t Download(const std::string& address, const DownloadBound& bound, std::vector<char>& body) {
    const Deadline deadline(bound.milliseconds);

    InternetHandle session(InternetOpenA("Hesperin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.get())
        return kErrorFailed;
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    std::string current = address;
    for (std::uint32_t redirects = 0;; ++redirects) {
        if (deadline.Passed())
            return kErrorBound;
        // The connection and request handles are made by hand rather than by InternetOpenUrlA, so that the
        // timeouts are on them before the request is sent: waiting for an answer is bounded as well.
        std::array<char, 256> host{};
        std::array<char, 2048> object{};
        std::array<char, 2048> extra{};
        URL_COMPONENTSA parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host.data();
        parts.dwHostNameLength = static_cast<DWORD>(host.size());
        parts.lpszUrlPath = object.data();
        parts.dwUrlPathLength = static_cast<DWORD>(object.size());
        parts.lpszExtraInfo = extra.data();
        parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
        if (!InternetCrackUrlA(current.c_str(), 0, 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
            return kErrorFailed;
        const std::string resource = std::string(object.data()) + extra.data();
        InternetHandle connection(
            InternetConnectA(session.get(), host.data(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection.get())
            return kErrorFailed;
        LimitWaits(connection.get(), deadline);
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
        InternetHandle request(HttpOpenRequestA(connection.get(), "GET", resource.empty() ? "/" : resource.c_str(),
                                                nullptr, nullptr, nullptr, flags | secure, 0));
        if (!request.get())
            return kErrorFailed;
        LimitWaits(request.get(), deadline);
        if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0))
            return deadline.Passed() ? kErrorBound : kErrorFailed;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            return kErrorFailed;
        if (IsRedirect(status)) {
            if (redirects >= bound.redirects)
                return kErrorBound;
            std::string next;
            if (!RedirectTarget(request.get(), current, next))
                return kErrorFailed;
            current = next;
            continue;
        }
        if (status != 200)
            return kErrorFailed;
        return ReadBody(request.get(), bound, deadline, body);
    }
}

// What the call and its download thread share; the last of the two to let go of it frees it. The thread holds a
// reference on this DLL as well, so that the HotSync Manager may unload the conduit while a thread it left behind
// still runs.
struct Transfer {
    volatile LONG holders = 2;
    HMODULE module = nullptr;
    std::string address;
    DownloadBound bound;
    std::uint32_t error = kErrorFailed;
    std::vector<char> body;
};

void LetGo(Transfer* transfer) {
    if (InterlockedDecrement(&transfer->holders) == 0)
        delete transfer;
}

DWORD WINAPI DownloadThread(void* parameter) {
    auto* transfer = static_cast<Transfer*>(parameter);
    transfer->error = Download(transfer->address, transfer->bound, transfer->body);
    const HMODULE module = transfer->module;
    LetGo(transfer);
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

DownloadBound DownloadBoundForThisProcess() {
    DownloadBound bound;
    // Read from the process's own environment, which a test program may have set after it started.
    std::array<char, 64> text{};
    const DWORD length =
        GetEnvironmentVariableA("TAVIREL_CONDUIT_DOWNLOAD_BOUND", text.data(), static_cast<DWORD>(text.size()));
    if (length == 0 || length >= text.size())
        return bound;
    std::istringstream in(std::string(text.data(), length));
    std::uint32_t milliseconds = 0, bytes = 0, redirects = 0;
    if (in >> milliseconds >> bytes >> redirects) {
        bound.milliseconds = std::min(bound.milliseconds, milliseconds);
        bound.bytes = std::min(bound.bytes, bytes);
        bound.redirects = std::min(bound.redirects, redirects);
    }
    return bound;
}

std::int32_t DownloadBounded(const char* address, const DownloadBound& bound, std::string& path) {
    const Deadline deadline(bound.milliseconds);
    auto* transfer = new Transfer;
    transfer->address = address != nullptr ? address : "";
    transfer->bound = bound;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&DownloadThread),
                            &module)) {
        delete transfer;
        return static_cast<std::int32_t>(kErrorFailed);
    }
    // Given back here unless the thread starts, which then gives it back as it ends.
    ModuleReference reference(module);
    transfer->module = module;
    const KernelHandle thread(CreateThread(nullptr, 0, DownloadThread, transfer, 0, nullptr));
    if (!thread.get()) {
        delete transfer;
        return static_cast<std::int32_t>(kErrorFailed);
    }
    reference.Release();
    const bool ended = WaitForSingleObject(thread.get(), deadline.Left() + kGraceMilliseconds) == WAIT_OBJECT_0;
    // A thread still running is left to end by itself; what it holds goes when it does.
    const std::uint32_t error = ended ? transfer->error : kErrorBound;
    std::vector<char> body;
    if (ended)
        body.swap(transfer->body);
    LetGo(transfer);
    if (error != 0)
        return static_cast<std::int32_t>(error);

    const std::string target = NewTemporaryFile();
    if (target.empty())
        return static_cast<std::int32_t>(kErrorFailed);
    PartFile file(target);
    if (!file.IsOpen() || (!body.empty() && !file.Write(body.data(), static_cast<DWORD>(body.size()))) || !file.Keep())
        return static_cast<std::int32_t>(kErrorFailed);
    path = target;
    return 0;
}

std::string NewTemporaryFile() {
    std::array<char, MAX_PATH + 1> folder{};
    const DWORD length = GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size())
        return {};
    std::array<char, MAX_PATH + 1> file{};
    if (GetTempFileNameA(folder.data(), "pod", 0, file.data()) == 0)
        return {};
    return file.data();
}

}  // namespace conduit
