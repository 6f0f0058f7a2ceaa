// The fast path with AVX2. This file alone is compiled for AVX2 (and the
// bit instructions BMI1, BMI2 and LZCNT) and runs only after a check of the
// processor; all it runs is its own, with internal linkage (see
// line_kernel.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr std::size_t kWidth = 32;
    static V load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static V splat(char c) { return _mm256_set1_epi8(c); }
    static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V band(V a, V b) { return _mm256_and_si256(a, b); }
    static V bor(V a, V b) { return _mm256_or_si256(a, b); }
    static V butNot(V a, V b) { return _mm256_andnot_si256(b, a); }
    static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V min(V a, V b) { return _mm256_min_epu8(a, b); }
    static V minSigned(V a, V b) { return _mm256_min_epi8(a, b); }
    static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
    static bool nonZero(V a) { return !_mm256_testz_si256(a, a); }
    static bool anyZero(V a) { return _mm256_movemask_epi8(eq(a, _mm256_setzero_si256())) != 0; }
    static bool anyNotPositive(V a) {
        return _mm256_movemask_epi8(_mm256_cmpgt_epi8(splat(1), a)) != 0;
    }
    static std::uint64_t sum(V a) {
        const V s = _mm256_sad_epu8(a, _mm256_setzero_si256());
        const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h)) +
               static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
    }
    static std::uint64_t bits(const V (&v)[2]) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v[0]))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v[1]))) << 32;
    }
};

using Ops = VectorOps<Avx2>;

}  // namespace

const ry::detail::Scanner ry::detail::kAvx2Scanner = {passLines<Ops>, "avx2", ry::kCpuAvx2};
