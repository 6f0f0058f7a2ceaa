#include "platform/cpu.h"

// glibc has read the processor's features at start-up (to choose its own
// string functions) and hands them out; elsewhere the compiler's probe asks.
#if defined(RY_HAVE_X86_PLATFORM_H)
#include <sys/platform/x86.h>
#endif
#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace ry {

#if defined(RY_HAVE_X86_PLATFORM_H)

bool cpuHasSse2() {
    return CPU_FEATURE_ACTIVE(SSE2);
}

bool cpuHasAvx2() {
    return CPU_FEATURE_ACTIVE(AVX2);
}

bool cpuHasAvx512bw() {
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
}

#elif (defined(__x86_64__) || defined(_M_X64) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))

bool cpuHasSse2() {
    return __builtin_cpu_supports("sse2");
}

bool cpuHasAvx2() {
    return __builtin_cpu_supports("avx2");
}

bool cpuHasAvx512bw() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#else

bool cpuHasSse2() {
    return false;
}

bool cpuHasAvx2() {
    return false;
}

bool cpuHasAvx512bw() {
    return false;
}

#endif

#if defined(__aarch64__)

bool cpuHasNeon() {
    return true;
}

#elif defined(__arm__) && defined(__linux__)

// The kernel hands each program the processor's capabilities at its start.
bool cpuHasNeon() {
    return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
}

#else

bool cpuHasNeon() {
    return false;
}

#endif

}  // namespace ry
