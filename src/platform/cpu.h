#pragma once
// What the processor can do, as far as the program chooses code by it.
// Asking costs no trap and no probe of its own where the C library already
// knows the answer.

namespace ry {

/// True when the processor runs SSE2 code (every x86-64 one does; 32-bit
/// x86 ones from the Pentium 4 on).
bool cpuHasSse2();
/// True when the processor and the operating system run AVX2 code.
bool cpuHasAvx2();
/// True when the processor runs NEON (Advanced SIMD) code: every 64-bit ARM
/// one does, 32-bit ones say so to the operating system.
bool cpuHasNeon();
/// True when they run AVX-512 code with byte and word lanes (AVX-512F and BW).
bool cpuHasAvx512bw();

}  // namespace ry
