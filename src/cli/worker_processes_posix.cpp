// Worker processes over pipes: each child announces the item it takes and sends its result when done.
#include "cli/worker_processes.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The next item to take, shared by every worker through a shared anonymous mapping.
using SharedCounter = std::atomic<std::uint64_t>;
// A lock-based atomic could keep its lock in ordinary memory, which fork copies, so the processes
// would not exclude one another.
static_assert(SharedCounter::is_always_lock_free, "the item counter must work across processes");

enum class MessageKind : std::uint32_t { Taken = 0, Result = 1 };

// Every message starts with this header; a result's two texts follow it.
struct MessageHeader {
    // The struct travels as raw bytes. Both ends are the same program image after a fork, so
    // layout and byte order agree; the fields add up to 32 bytes.
    std::uint64_t index;
    std::uint32_t kind;
    std::uint32_t failed;
    std::uint64_t out_size;
    std::uint64_t err_size;
};

// A pipe may accept fewer bytes than asked, so the loop advances past what was written and goes
// on; an interrupted write is simply repeated.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool Send(int fd, std::uint64_t index, MessageKind kind, const WorkResult* result) {
    MessageHeader header{};
    header.index = index;
    header.kind = static_cast<std::uint32_t>(kind);
    if (result) {
        header.failed = result->failed ? 1 : 0;
        header.out_size = result->out.size();
        header.err_size = result->err.size();
    }
    // Header and texts go out as one run of bytes. Each worker has a pipe of its own, so messages
    // of different workers cannot mix.
    std::string message(reinterpret_cast<const char*>(&header), sizeof header);
    if (result)
        message += result->out + result->err;
    return WriteAll(fd, message.data(), message.size());
}

[[noreturn]] void RunWorker(SharedCounter& next,
                            std::size_t count,
                            int fd,
                            const std::function<WorkResult(std::size_t)>& work) {
    // fetch_add gives every index to exactly one worker. Each worker overshoots once before it
    // stops: with 5 items and 3 workers that all finish, the counter ends at 8.
    for (std::uint64_t i; (i = next.fetch_add(1)) < count;) {
        // Sent before the work starts, so that the parent can name the item if this process dies
        // in the middle of it.
        if (!Send(fd, i, MessageKind::Taken, nullptr))
            _exit(1);
        const WorkResult result = work(static_cast<std::size_t>(i));
        if (!Send(fd, i, MessageKind::Result, &result))
            _exit(1);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed a second time here.
    _exit(0);
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;              // the read end of its pipe, -1 once it is closed
    std::string pending;      // bytes read but not yet a whole message
    std::uint64_t taken = 0;  // the item it works on
    bool busy = false;        // taken has no result yet
};

// Hands every whole message in worker.pending on.
void TakeMessages(Worker& worker, const std::function<void(std::size_t, WorkResult&&)>& done) {
    std::size_t at = 0;
    // A read can end anywhere in a message. A result with 10 bytes of out and 5 of err takes 47;
    // with 40 pending, the loop stops and leaves them for the next read.
    while (worker.pending.size() - at >= sizeof(MessageHeader)) {
        MessageHeader header;
        // Copied out because a message may start at an offset not aligned for the header's 64-bit
        // fields.
        std::memcpy(&header, worker.pending.data() + at, sizeof header);
        const std::size_t body = static_cast<std::size_t>(header.out_size + header.err_size);
        if (worker.pending.size() - at - sizeof header < body)
            break;
        const char* text = worker.pending.data() + at + sizeof header;
        if (header.kind == static_cast<std::uint32_t>(MessageKind::Taken)) {
            worker.taken = header.index;
            worker.busy = true;
        } else {
            WorkResult result;
            result.out.assign(text, static_cast<std::size_t>(header.out_size));
            result.err.assign(text + header.out_size, static_cast<std::size_t>(header.err_size));
            result.failed = header.failed != 0;
            worker.busy = false;
            done(static_cast<std::size_t>(header.index), std::move(result));
        }
        at += sizeof header + body;
    }
    worker.pending.erase(0, at);
}

}  // namespace

bool RunInWorkerProcesses(std::size_t count,
                          std::size_t workers,
                          const std::function<WorkResult(std::size_t)>& work,
                          const std::function<void(std::size_t, WorkResult&&)>& done) {
    // MAP_SHARED keeps the counter common after fork; with a private mapping every worker would
    // count alone and do all the items.
    void* shared = mmap(nullptr, sizeof(SharedCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return false;
    auto* next = new (shared) SharedCounter(0);

    std::vector<Worker> started;
    for (std::size_t w = 0; w < workers; ++w) {
        int ends[2];
        if (pipe(ends) != 0)
            break;
        const pid_t pid = fork();
        if (pid < 0) {
            close(ends[0]);
            close(ends[1]);
            break;
        }
        if (pid == 0) {
            close(ends[0]);
            // The child inherits the read ends of earlier workers' pipes. Left open here, they
            // would keep those workers from noticing that the parent had closed its end.
            for (const Worker& other : started)
                close(other.fd);
            RunWorker(*next, count, ends[1], work);
        }
        // The parent must drop its write end, and before the next fork copies it: read reports the
        // end of the pipe only once no process holds a write end.
        close(ends[1]);
        Worker worker;
        worker.pid = pid;
        worker.fd = ends[0];
        started.push_back(std::move(worker));
    }
    if (started.empty()) {
        munmap(shared, sizeof(SharedCounter));
        return false;
    }

    std::vector<pollfd> polled;
    // These point into started, which no longer grows once the forking is over.
    std::vector<Worker*> polled_workers;
    for (std::size_t open = started.size(); open > 0;) {
        polled.clear();
        polled_workers.clear();
        for (Worker& worker : started) {
            if (worker.fd >= 0) {
                polled.push_back({worker.fd, POLLIN, 0});
                polled_workers.push_back(&worker);
            }
        }
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t k = 0; k < polled.size(); ++k) {
            // A hang-up counts as well as data: read first delivers what is left in the pipe, then
            // returns 0.
            if (polled[k].revents == 0)
                continue;
            Worker& worker = *polled_workers[k];
            char buffer[65536];
            const ssize_t got = read(worker.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0) {
                worker.pending.append(buffer, static_cast<std::size_t>(got));
                TakeMessages(worker, done);
                continue;
            }
            close(worker.fd);
            worker.fd = -1;
            --open;
        }
    }
    // A poll failure leaves pipes open: close them, so that the workers stop at their next write.
    for (Worker& worker : started) {
        if (worker.fd >= 0)
            close(worker.fd);
    }
    // Waiting for each child also keeps it from staying behind as a zombie.
    for (Worker& worker : started) {
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Still busy after its pipe is finished with: the item was announced, but no whole result
        // was taken in.
        if (worker.busy) {
            WorkResult result;
            result.failed = true;
            result.lost = true;
            done(static_cast<std::size_t>(worker.taken), std::move(result));
        }
    }
    munmap(shared, sizeof(SharedCounter));
    return true;
}

void GiveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
