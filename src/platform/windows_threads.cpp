// Threads on Windows. Windows commits a thread's stack only as it is used,
// so the standard threads serve.

#include "platform/system.h"

#include <thread>
#include <vector>

namespace ry {

unsigned usableProcessors() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void runOnThreads(unsigned count, const std::function<void()>& work) {
    std::vector<std::thread> started;
    for (unsigned i = 1; i < count; ++i) {
        try {
            started.emplace_back(work);
        } catch (...) {
            break;  // no more threads to be had
        }
    }
    work();
    for (std::thread& thread : started) thread.join();
}

}  // namespace ry
