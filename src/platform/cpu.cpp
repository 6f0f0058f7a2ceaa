#include "platform/cpu.h"

// glibc has read the processor's features at start-up (to choose its own
// string functions) and hands them out; elsewhere the compiler's probe asks.
#if defined(RY_HAVE_X86_PLATFORM_H)
#include <sys/platform/x86.h>
#endif
#if !defined(RY_HAVE_X86_PLATFORM_H) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif
#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace ry {

#if defined(RY_HAVE_X86_PLATFORM_H)

unsigned cpuFeatures() {
    unsigned features = 0;
    if (CPU_FEATURE_ACTIVE(SSE2)) features |= kCpuSse2;
    if (CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(LZCNT)) {
        if (CPU_FEATURE_ACTIVE(AVX2)) features |= kCpuAvx2;
        if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW)) {
            features |= kCpuAvx512bw;
        }
    }
    return features;
}

#elif (defined(__x86_64__) || defined(__i386__) || defined(_M_X64)) && \
    (defined(__GNUC__) || defined(__clang__))

namespace {

// Not every compiler's probe knows LZCNT: the processor says it itself.
bool hasLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

}  // namespace

unsigned cpuFeatures() {
    unsigned features = 0;
    if (__builtin_cpu_supports("sse2")) features |= kCpuSse2;
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && hasLzcnt()) {
        if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            features |= kCpuAvx512bw;
        }
    }
    return features;
}

#elif defined(__aarch64__)

// Every 64-bit ARM processor has NEON.
unsigned cpuFeatures() {
    return kCpuNeon;
}

#elif defined(__arm__) && defined(__linux__)

// 32-bit ARM processors may lack NEON: the kernel hands each program the
// processor's capabilities at its start.
unsigned cpuFeatures() {
    unsigned features = 0;
    if ((getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0) features |= kCpuNeon;
    return features;
}

#else

unsigned cpuFeatures() {
    return 0;
}

#endif

}  // namespace ry
