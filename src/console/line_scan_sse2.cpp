// The fast path with SSE2, the baseline of every x86-64 processor.
// Includes nothing that defines shared inline code (see line_scan_chunks.inc).

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "console/line_scan.h"

#if defined(__x86_64__) || defined(__i386__)

#include "console/line_scan_chunks.inc"

namespace {

// Four loads of 16 bytes fill each 64-bit mask, bit i standing for p[i]. A CR at p[35] is found in
// round k = 2 as lane 3, and the shift by 32 puts it at bit 35. All 64 bytes must be readable, at
// any alignment.
Masks chunkMasks(const char* p, char wanted) {
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i lf = _mm_set1_epi8(10);
    const __m128i want = _mm_set1_epi8(wanted);
    const __m128i sub = _mm_set1_epi8(26);
    const __m128i nul = _mm_setzero_si128();
    Masks m{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const int shift = 16 * k;
        auto bits = [&](__m128i eq) {
            // Widened to 64 bits before the shift, since the last round shifts by 48, more than a
            // 32-bit value can take.
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq)))
                   << shift;
        };
        m.cr |= bits(_mm_cmpeq_epi8(v, cr));
        m.lf |= bits(_mm_cmpeq_epi8(v, lf));
        m.wanted |= bits(_mm_cmpeq_epi8(v, want));
        m.rare |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, sub)));
    }
    return m;
}

// The operations countCleanBlock is built on, 16 bytes at a time. A true lane is all ones here,
// where the one-byte Portable version uses 1, so counting has to go through countLanes.
struct Sse2 {
    using Vec = __m128i;
    static constexpr std::size_t kWidth = 16;
    static Vec splat(char c) { return _mm_set1_epi8(c); }
    static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vec eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec bitAnd(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec bitOr(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec andNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static std::uint64_t bits(Vec v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    // A true lane is -1: subtracting it counts one.
    static Vec countLanes(Vec counts, Vec v) { return _mm_sub_epi8(counts, v); }
    // Each lane is a byte and wraps after 255, so the counts must be summed before any lane can
    // have counted 256 matches. The sum of differences from zero adds up the eight lanes of each
    // half: 3 in every lane gives 24 + 24 = 48. A half is at most 8 * 255 = 2040, so reading its
    // low 32 bits loses nothing.
    static std::uint64_t sumLanes(Vec counts) {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
};

std::size_t chunksSse2(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                       std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksSse2(const char* bytes, std::size_t size, char wanted) {
    return countCleanBlock<Sse2>(bytes, size, wanted);
}

}  // namespace

// The choice of activeScanner() on x86-64 when the processor has no AVX2.
const ry::detail::Scanner ry::detail::kSse2Scanner = {chunksSse2, blocksSse2, "sse2"};

#else

// On other processors the name declared in the header still gets a definition, made of the
// portable functions.
const ry::detail::Scanner ry::detail::kSse2Scanner = {ry::detail::scanChunksPortable,
                                                      ry::detail::countBlockPortable, "portable"};

#endif
