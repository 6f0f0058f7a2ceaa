// The variants of the fast path as data: each states what it needs of the
// processor, and the first of the table that this processor runs is used.
// The build compiles a variant's file where its instruction set can exist
// and says so with RY_SCAN_<NAME>; a new variant is its file, a line of the
// build and a row here.

#include "platform/cpu.h"
#include "scan/line_scan.h"

namespace ry {
namespace detail {
namespace {

// The preferred first. AVX-512 before AVX2: on an AMD EPYC (Zen 4) with
// both, 0.29 to 0.31 cycles a byte against 0.28 to 0.55 on plain words and
// on CP437 text, the AVX-512 variant the steadier, with a third fewer
// instructions.
const Scanner* const kScanners[] = {
#if RY_SCAN_AVX512
    &kAvx512Scanner,
#endif
#if RY_SCAN_AVX2
    &kAvx2Scanner,
#endif
#if RY_SCAN_SSE2
    &kSse2Scanner,
#endif
#if RY_SCAN_NEON
    &kNeonScanner,
#endif
    &kPortableScanner,
};

}  // namespace

std::vector<const Scanner*> runnableScanners() {
    static const unsigned features = cpuFeatures();
    std::vector<const Scanner*> runnable;
    for (const Scanner* scanner : kScanners) {
        if ((scanner->needs & ~features) == 0) runnable.push_back(scanner);
    }
    return runnable;
}

namespace {

const Scanner*& chosen() {
    static const Scanner* scanner = runnableScanners().front();
    return scanner;
}

}  // namespace

const Scanner* activeScanner() {
    return chosen();
}

}  // namespace detail

const char* lineScanKind() {
    return detail::activeScanner()->name;
}

bool forceLineScanner(std::string_view name) {
    for (const detail::Scanner* scanner : detail::runnableScanners()) {
        if (scanner->name == name) {
            detail::chosen() = scanner;
            return true;
        }
    }
    return false;
}

}  // namespace ry
