/*
 * Turns environment texts into test settings: a malformed number quietly falls back to the
 * default, while a scanner name that cannot be forced is reported and refused.
 */
#include "support/test_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "driver/program.h"
#include "scan/line_scan.h"

namespace ry::test {

std::chrono::milliseconds lockWaitFor(const char* text) {
    if (text == nullptr) return kLockWait;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // "50ms" stops at the m and gives the default; "0" passes and gives a zero wait.
    if (end == text || *end != '\0' || ms < 0) return kLockWait;
    return std::chrono::milliseconds(ms);
}

std::function<void(std::size_t)> testSwapHook(const char* text) {
    if (text == nullptr) return {};
    char* end = nullptr;
    const long long swaps = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || swaps <= 0) return {};
    return [swaps](std::size_t done) {
        // 137 is 128 + 9, the status a shell reports for SIGKILL; _Exit runs no destructors or
        // atexit handlers.
        if (done == static_cast<std::size_t>(swaps)) std::_Exit(137);
    };
}

bool forceScannerNamed(const char* name) {
    if (name == nullptr || forceLineScanner(name)) return true;
    std::fprintf(stderr, "RY_FG20_SCANNER: no line scanner \"%s\" runs on this processor\n", name);
    return false;
}

}  // namespace ry::test
