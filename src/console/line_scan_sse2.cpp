// The fast path with SSE2, the baseline of every x86-64 processor.
// Includes nothing that defines shared inline code (see line_scan_chunks.inc).

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "console/line_scan.h"

#if defined(__x86_64__) || defined(__i386__)

#include "console/line_scan_chunks.inc"

namespace {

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

}  // namespace

std::size_t ry::detail::scanChunksSse2(const char* bytes, std::size_t size, char wanted,
                                       std::uint64_t limit, std::size_t maxLine,
                                       LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

#else

std::size_t ry::detail::scanChunksSse2(const char* bytes, std::size_t size, char wanted,
                                       std::uint64_t limit, std::size_t maxLine,
                                       LineScanState& state) {
    return scanChunksPortable(bytes, size, wanted, limit, maxLine, state);
}

#endif
