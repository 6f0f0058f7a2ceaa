// The fast path with SSE2, the baseline of every x86-64 processor.
// Includes nothing that defines shared inline code (see line_kernel.inc).

#include <emmintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

namespace {

struct Ops {
    struct Acc {
        __m128i least;  // the least of each byte and the byte XOR 26: 0 for NUL and 26
        __m128i high;   // the bytes ORed: the top bit for a byte above 127
    };
    static Acc none() { return {_mm_set1_epi8(-1), _mm_setzero_si128()}; }
    static __m128i load(const char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static std::uint64_t bits(__m128i lanes, int k) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes)))
               << (16 * k);
    }
    static Masks chunk(const char* p, char wanted, Acc& acc) {
        const __m128i cr = _mm_set1_epi8(13);
        const __m128i lf = _mm_set1_epi8(10);
        const __m128i want = _mm_set1_epi8(wanted);
        const __m128i sub = _mm_set1_epi8(26);
        Masks m{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const __m128i v = load(p + 16 * k);
            acc.least = _mm_min_epu8(acc.least, _mm_min_epu8(v, _mm_xor_si128(v, sub)));
            acc.high = _mm_or_si128(acc.high, v);
            m.cr |= bits(_mm_cmpeq_epi8(v, cr), k);
            m.lf |= bits(_mm_cmpeq_epi8(v, lf), k);
            m.wanted |= bits(_mm_cmpeq_epi8(v, want), k);
        }
        return m;
    }
    static bool anyRare(const Acc& acc) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(acc.least, _mm_setzero_si128())) != 0;
    }
    static bool anyHigh(const Acc& acc) { return _mm_movemask_epi8(acc.high) != 0; }
    static std::uint64_t blanks(const char* p) {
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i tab = _mm_set1_epi8('\t');
        std::uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = load(p + 16 * k);
            m |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)), k);
        }
        return m;
    }
};

std::size_t passSse2(const char* bytes, std::size_t size, const ry::ScanRequest& request,
                     ry::LineScanState& state, std::size_t& ruled) {
    return passLines<Ops>(bytes, size, request, state, ruled);
}

}  // namespace

const ry::detail::Scanner ry::detail::kSse2Scanner = {passSse2, "sse2", ry::kCpuSse2};
