#pragma once
// What the processor can do, as far as the program chooses code by it.
// Asking costs no trap and no probe of its own where the C library already
// knows the answer.

namespace ry {

/// Instruction sets that some of the program's code needs, as bits.
enum CpuFeature : unsigned {
    kCpuSse2 = 1u << 0,
    // Both with the bit instructions every processor that has them has too
    // (BMI1, BMI2, LZCNT), which their code is compiled to use.
    kCpuAvx2 = 1u << 1,
    kCpuAvx512bw = 1u << 2,  // AVX-512 F and BW: byte and word lanes
    kCpuNeon = 1u << 3,      // ARM's Advanced SIMD
};

/// The CpuFeature bits of what this processor and its operating system run.
unsigned cpuFeatures();

}  // namespace ry
