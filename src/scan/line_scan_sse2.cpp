// The fast path with SSE2, the baseline of every x86-64 processor.
// Includes nothing that defines shared inline code (see line_scan_chunks.inc).

#include <emmintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_scan_chunks.inc"

namespace {

inline Masks chunkMasks(const char* p, char wanted) {
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i lf = _mm_set1_epi8(10);
    const __m128i want = _mm_set1_epi8(wanted);
    const __m128i sub = _mm_set1_epi8(26);
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i nul = _mm_setzero_si128();
    Masks m{0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const int shift = 16 * k;
        auto bits = [shift](__m128i lanes) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes)))
                   << shift;
        };
        m.cr |= bits(_mm_cmpeq_epi8(v, cr));
        m.lf |= bits(_mm_cmpeq_epi8(v, lf));
        m.wanted |= bits(_mm_cmpeq_epi8(v, want));
        m.rare |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, sub)));
        m.high |= bits(v);
        m.blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)));
    }
    return m;
}

struct Sse2 {
    using Vec = __m128i;
    using Lanes = __m128i;
    using Count = __m128i;
    static constexpr std::size_t kWidth = 16;
    static Vec splat(char c) { return _mm_set1_epi8(c); }
    static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Lanes eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Lanes bitAnd(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
    static Lanes bitOr(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
    static Lanes andNot(Lanes a, Lanes b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static Lanes high(Vec v) { return v; }  // the top bit of a byte is what counts
    static std::uint64_t bits(Lanes v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    static bool any(Lanes v) { return _mm_movemask_epi8(v) != 0; }
    static Count noCount() { return _mm_setzero_si128(); }
    // A set lane is -1: subtracting it counts one.
    static Count countLanes(Count counts, Lanes v) { return _mm_sub_epi8(counts, v); }
    static std::uint64_t sumCount(Count counts) {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
};

std::size_t chunksSse2(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                       std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksSse2(const char* bytes, std::size_t size, char wanted,
                                  bool watchHighBytes) {
    return countBlockLanes<Sse2>(bytes, size, wanted, watchHighBytes);
}

}  // namespace

const ry::detail::Scanner ry::detail::kSse2Scanner = {chunksSse2, blocksSse2, "sse2", ry::kCpuSse2};
