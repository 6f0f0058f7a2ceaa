// The fast path with AVX-512 (F and BW): one compare gives the mask of a
// whole 64-byte chunk. This file alone is compiled for AVX-512 (and BMI1,
// BMI2 and LZCNT) and runs only after a check of the processor; it includes
// nothing that defines shared inline code (see line_kernel.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Ops {
    struct Acc {
        __m512i least;  // the least of each byte and the byte XOR 26: 0 for NUL and 26
        __m512i high;   // the bytes ORed: the top bit for a byte above 127
    };
    static Acc none() { return {_mm512_set1_epi8(-1), _mm512_setzero_si512()}; }
    static std::uint64_t is(__m512i v, char c) {
        return _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
    }
    static Masks chunk(const char* p, char wanted, Acc& acc) {
        const __m512i v = _mm512_loadu_si512(p);
        acc.least = _mm512_min_epu8(acc.least,
                                    _mm512_min_epu8(v, _mm512_xor_si512(v, _mm512_set1_epi8(26))));
        acc.high = _mm512_or_si512(acc.high, v);
        return {is(v, 13), is(v, 10), is(v, wanted)};
    }
    static bool anyRare(const Acc& acc) {
        return _cvtmask64_u64(_mm512_testn_epi8_mask(acc.least, acc.least)) != 0;
    }
    static bool anyHigh(const Acc& acc) {
        return _cvtmask64_u64(_mm512_movepi8_mask(acc.high)) != 0;
    }
    static std::uint64_t blanks(const char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return is(v, ' ') | is(v, '\t');
    }
};

std::size_t passAvx512(const char* bytes, std::size_t size, const ry::ScanRequest& request,
                       ry::LineScanState& state, std::size_t& ruled) {
    return passLines<Ops>(bytes, size, request, state, ruled);
}

}  // namespace

const ry::detail::Scanner ry::detail::kAvx512Scanner = {passAvx512, "avx512", ry::kCpuAvx512bw};
