// Mapped input on a POSIX system. A page of a mapping that cannot be read
// raises SIGBUS in the thread that touched it: the file was cut shorter
// after it was mapped, or the disk failed. Inside a guarded read the signal
// handler jumps back to the guard, which throws the program's error; outside
// one the signal keeps its default action.

#include "platform/posix_mapping.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "base/run_error.h"

namespace ry {
namespace {

// The guard of the read in progress on this thread, if any.
thread_local sigjmp_buf* activeGuard = nullptr;

void onBusError(int, siginfo_t*, void*) {
    if (sigjmp_buf* guard = activeGuard) siglongjmp(*guard, 1);
    // Not a mapped read: the default action, when the faulting access repeats.
    signal(SIGBUS, SIG_DFL);
}

void installBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        // Not blocked in the handler: the jump out leaves the signal mask as
        // it was, and no guard needs to save it (a system call each).
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
    });
}

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Taking a window's pages out of the address space costs about 10 ms a GiB
// on one processor, however many threads try. A large window is unmapped
// on a thread of its own while the run goes on with the next window, or
// with writing and syncing its files. It goes a step at a time from its end,
// so that a call of the run that needs the address space (an allocation
// that maps memory) waits for one step at most. Where no thread can be
// started, here and now.
constexpr std::size_t kUnmapAsideFrom = std::size_t{64} << 20;
constexpr std::size_t kUnmapStep = std::size_t{64} << 20;
// The unmapping thread's stack is private memory: as little as will do.
constexpr std::size_t kUnmapperStack = std::size_t{64} * 1024;

// What the unmapping thread is handed, on the stack of the thread that
// starts it: it takes its copy before that thread goes on.
struct Unmapping {
    char* base;
    std::size_t length;
    sem_t taken;
};

void* unmapInSteps(void* job) {
    auto* handed = static_cast<Unmapping*>(job);
    char* const base = handed->base;
    std::size_t left = handed->length;
    sem_post(&handed->taken);
    // The odd rest at the end first: every step then starts a whole number
    // of steps from the base, on a page boundary, as munmap needs.
    while (left > 0) {
        const std::size_t step = left % kUnmapStep != 0 ? left % kUnmapStep : kUnmapStep;
        left -= step;
        munmap(base + left, step);
    }
    return nullptr;
}

// Starts the thread that unmaps `job`; false where none starts.
bool startUnmapping(Unmapping& job) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const auto least = static_cast<std::size_t>(std::max(0L, sysconf(_SC_THREAD_STACK_MIN)));
    pthread_attr_setstacksize(&attr, std::max(kUnmapperStack, least));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, unmapInSteps, &job) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

void unmapAside(void* base, std::size_t length) {
    Unmapping job{static_cast<char*>(base), length, {}};
    if (length >= kUnmapAsideFrom && sem_init(&job.taken, 0, 0) == 0) {
        const bool started = startUnmapping(job);
        if (started) {
            while (sem_wait(&job.taken) != 0 && errno == EINTR) {
            }
        }
        sem_destroy(&job.taken);
        if (started) return;
    }
    munmap(base, length);
}

// The window given up last stays mapped until another one is given up, or
// the run ends: the end of a process takes a mapping out of its address
// space for a fraction of what munmap costs once threads have read it (each
// processor they ran on must be told to forget its pages; on a warm 512 MiB
// library passed over on every processor, about a fifth of the run). So a
// run that maps one window (on 64 bits, a library of up to 4 GiB) unmaps
// nothing, and one window at most is kept.
void giveUp(void* base, std::size_t length) {
    static std::mutex parking;
    static void* parkedBase = nullptr;
    static std::size_t parkedLength = 0;
    void* before = nullptr;
    std::size_t beforeLength = 0;
    {
        const std::lock_guard<std::mutex> lock(parking);
        before = std::exchange(parkedBase, base);
        beforeLength = std::exchange(parkedLength, length);
    }
    if (before) unmapAside(before, beforeLength);
}

class PosixMappedInput : public MappedInput {
public:
    // The handler is in place before any page of the file can be touched.
    PosixMappedInput(int fd, std::uint64_t size) : fd_(fd), size_(size) {
        installBusErrorHandler();
    }
    ~PosixMappedInput() override { unmap(); }

    std::uint64_t size() const override { return size_; }

    // No advice to the system: a window in memory needs none, and one that
    // is not is read instead (mapped, even read-ahead advice made it slower).
    const char* window(std::uint64_t offset, std::size_t length) override {
        unmap();
        if (length == 0) return nullptr;
        const std::size_t lead = static_cast<std::size_t>(offset % pageSize());
        void* base = mmap(nullptr, length + lead, PROT_READ, MAP_SHARED, fd_,
                          static_cast<off_t>(offset - lead));
        if (base == MAP_FAILED) return nullptr;
        base_ = base;
        length_ = length + lead;
        return static_cast<const char*>(base) + lead;
    }

    bool windowInMemory() override {
        // Some pages at evenly spread places; most must be resident.
        constexpr std::size_t kPlaces = 64;
        constexpr std::size_t kPagesEach = 8;
        const std::size_t pages = (length_ + pageSize() - 1) / pageSize();
        std::size_t looked = 0;
        std::size_t resident = 0;
        for (std::size_t place = 0; place < kPlaces; ++place) {
            const std::size_t first = pages * place / kPlaces;
            const std::size_t count = std::min(kPagesEach, pages - first);
            if (count == 0) continue;
            unsigned char states[kPagesEach];
            if (mincore(static_cast<char*>(base_) + first * pageSize(), count * pageSize(),
                        states) != 0) {
                return false;
            }
            for (std::size_t i = 0; i < count; ++i) resident += states[i] & 1;
            looked += count;
        }
        return looked > 0 && resident * 4 >= looked * 3;
    }

    void guardedRead(const char*, std::size_t, GuardedWork work, void* job) override {
        sigjmp_buf guard;
        if (sigsetjmp(guard, 0) != 0) {
            activeGuard = nullptr;
            throw RunError(code::kDeviceIoError, "", "changed while the run read it")
                .withHint(Hint::LibraryChanged);
        }
        activeGuard = &guard;
        try {
            work(job);
        } catch (...) {
            activeGuard = nullptr;
            throw;
        }
        activeGuard = nullptr;
    }

    void resumeAt(std::uint64_t offset) override {
        if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw RunError(code::kDeviceIoError);
        }
    }

private:
    void unmap() {
        if (base_) giveUp(base_, length_);
        base_ = nullptr;
        length_ = 0;
    }

    int fd_;
    std::uint64_t size_;
    void* base_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace

std::unique_ptr<MappedInput> mapPosixFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
    return std::make_unique<PosixMappedInput>(fd, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace ry
