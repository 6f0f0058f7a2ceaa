// Threads on a POSIX system, with stacks as small as the work on them needs:
// every thread's stack is private memory of the program.

#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace ry {
namespace {

constexpr std::size_t kStackSize = std::size_t{64} * 1024;

void* runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 1 ? static_cast<unsigned>(online) : 1;
}

void runOnThreads(unsigned count, const std::function<void()>& work) {
    std::vector<pthread_t> started;
    if (count > 1) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) == 0) {
            const auto least =
                static_cast<std::size_t>(std::max(0L, sysconf(_SC_THREAD_STACK_MIN)));
            pthread_attr_setstacksize(&attr, std::max(kStackSize, least));
            started.reserve(count - 1);
            for (unsigned i = 1; i < count; ++i) {
                pthread_t thread;
                // const_cast: pthread_create takes a plain pointer; `work` is only called.
                if (pthread_create(&thread, &attr, runWork,
                                   const_cast<std::function<void()>*>(&work)) != 0) {
                    break;
                }
                started.push_back(thread);
            }
            pthread_attr_destroy(&attr);
        }
    }
    work();
    for (pthread_t thread : started) pthread_join(thread, nullptr);
}

}  // namespace ry
