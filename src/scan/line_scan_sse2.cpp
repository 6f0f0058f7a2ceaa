// The fast path with SSE2, the baseline of every x86-64 processor.
// On 32-bit x86 this file alone is compiled for SSE2; all it runs is its
// own, with internal linkage (see line_kernel.inc).

#include <emmintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Sse2 {
    using V = __m128i;
    static constexpr std::size_t kWidth = 16;
    static V load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static V splat(char c) { return _mm_set1_epi8(c); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V band(V a, V b) { return _mm_and_si128(a, b); }
    static V bor(V a, V b) { return _mm_or_si128(a, b); }
    // The intrinsic inverts its first operand, so the arguments are swapped to give a & ~b.
    static V butNot(V a, V b) { return _mm_andnot_si128(b, a); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V min(V a, V b) { return _mm_min_epu8(a, b); }
    static V minSigned(V a, V b) {
        // Flipping the top bit turns signed order into unsigned order: -1 (0xFF) becomes 0x7F and
        // 5 becomes 0x85, the unsigned least is 0x7F, and flipping back gives -1.
        const V top = splat(-128);  // (SSE2 has the unsigned least only)
        return bxor(min(bxor(a, top), bxor(b, top)), top);
    }
    static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
    // All sixteen bytes equal to zero give the mask 0xFFFF; anything less means a bit is set
    // somewhere.
    static bool nonZero(V a) { return _mm_movemask_epi8(eq(a, _mm_setzero_si128())) != 0xFFFF; }
    static bool anyZero(V a) { return _mm_movemask_epi8(eq(a, _mm_setzero_si128())) != 0; }
    // The compare is signed, so bytes above 127 count as well as zero.
    static bool anyNotPositive(V a) { return _mm_movemask_epi8(_mm_cmpgt_epi8(splat(1), a)) != 0; }
    static std::uint64_t sum(V a) {
        // Each half sums eight bytes into its own 64-bit lane, at most 8 × 255 = 2040, so the low
        // 16 bits of the upper lane hold its whole sum.
        const V s = _mm_sad_epu8(a, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si32(s)) +
               static_cast<std::uint64_t>(_mm_extract_epi16(s, 4));
    }
    static std::uint64_t bits(const V (&v)[4]) {
        std::uint64_t m = 0;
        for (unsigned k = 0; k < 4; ++k) {
            // Widened before the shift, since vectors 2 and 3 move by 32 and 48 bits.
            m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v[k])))
                 << (16 * k);
        }
        return m;
    }
};

using Ops = VectorOps<Sse2>;

}  // namespace

const ry::detail::Scanner ry::detail::kSse2Scanner = {passLines<Ops>, "sse2", ry::kCpuSse2};
