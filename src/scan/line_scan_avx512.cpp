// The fast path with AVX-512 (F and BW): one compare gives the mask of a
// whole 64-byte chunk. This file alone is compiled for AVX-512 (and BMI1,
// BMI2 and LZCNT) and runs only after a check of the processor; all it runs
// is its own, with internal linkage (see line_kernel.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Avx512 {
    using Bytes = __m512i;
    static constexpr bool kCarries = false;  // two more loads measure faster
    // The least of each byte and the byte XOR 26 (0 for NUL, 26 and the
    // bytes flagged), as unsigned bytes, or as signed ones where a byte
    // above 127 stops too.
    struct Acc {
        __m512i least;
    };
    static Bytes load(const char* p) { return _mm512_loadu_si512(p); }
    static std::uint64_t eq(Bytes v, char c) {
        return _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
    }
    static Acc none() { return {_mm512_set1_epi8(127)}; }
    template <bool high>
    static void note(Acc& acc, Bytes v, std::uint64_t lone) {
        const __m512i x = _mm512_maskz_min_epu8(_cvtu64_mask64(~lone), v,
                                                _mm512_xor_si512(v, _mm512_set1_epi8(26)));
        acc.least = high ? _mm512_min_epi8(acc.least, x) : _mm512_min_epu8(acc.least, x);
    }
    template <bool high>
    static bool anyStop(const Acc& acc) {
        const __mmask64 stops = high ? _mm512_cmplt_epi8_mask(acc.least, _mm512_set1_epi8(1))
                                     : _mm512_testn_epi8_mask(acc.least, acc.least);
        return _cvtmask64_u64(stops) != 0;
    }
};

using Ops = BitOps<Avx512>;

}  // namespace

const ry::detail::Scanner ry::detail::kAvx512Scanner = {passLines<Ops>, "avx512", ry::kCpuAvx512bw};
