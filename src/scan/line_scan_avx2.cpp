// The fast path with AVX2. This file alone is compiled for AVX2 (and the
// bit instructions BMI1, BMI2 and LZCNT) and runs only after a check of the
// processor; it includes nothing that defines shared inline code (see
// line_kernel.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Ops {
    struct Acc {
        __m256i least;  // the least of each byte and the byte XOR 26: 0 for NUL and 26
        __m256i high;   // the bytes ORed: the top bit for a byte above 127
    };
    static Acc none() { return {_mm256_set1_epi8(-1), _mm256_setzero_si256()}; }
    static __m256i load(const char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static std::uint64_t bits(__m256i lo, __m256i hi) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32;
    }
    static std::uint64_t is(__m256i lo, __m256i hi, char c) {
        const __m256i v = _mm256_set1_epi8(c);
        return bits(_mm256_cmpeq_epi8(lo, v), _mm256_cmpeq_epi8(hi, v));
    }
    static Masks chunk(const char* p, char wanted, Acc& acc) {
        const __m256i lo = load(p);
        const __m256i hi = load(p + 32);
        const __m256i sub = _mm256_set1_epi8(26);
        acc.least = _mm256_min_epu8(
            acc.least, _mm256_min_epu8(_mm256_min_epu8(lo, _mm256_xor_si256(lo, sub)),
                                       _mm256_min_epu8(hi, _mm256_xor_si256(hi, sub))));
        acc.high = _mm256_or_si256(acc.high, _mm256_or_si256(lo, hi));
        return {is(lo, hi, 13), is(lo, hi, 10), is(lo, hi, wanted)};
    }
    static bool anyRare(const Acc& acc) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi8(acc.least, _mm256_setzero_si256())) != 0;
    }
    static bool anyHigh(const Acc& acc) { return _mm256_movemask_epi8(acc.high) != 0; }
    static std::uint64_t blanks(const char* p) {
        const __m256i lo = load(p);
        const __m256i hi = load(p + 32);
        return is(lo, hi, ' ') | is(lo, hi, '\t');
    }
};

std::size_t passAvx2(const char* bytes, std::size_t size, const ry::ScanRequest& request,
                     ry::LineScanState& state, std::size_t& ruled) {
    return passLines<Ops>(bytes, size, request, state, ruled);
}

}  // namespace

const ry::detail::Scanner ry::detail::kAvx2Scanner = {passAvx2, "avx2", ry::kCpuAvx2};
