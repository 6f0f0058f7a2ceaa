// The fast path with AVX2. This file alone is compiled for AVX2 and runs
// only after a run-time check of the processor; it includes nothing that
// defines shared inline code (see line_scan_chunks.inc).

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>
#endif

#include "console/line_scan.h"

#if defined(__x86_64__) && defined(__AVX2__)

#include "console/line_scan_chunks.inc"

namespace {

// Bit i of each mask stands for p[i], so all 64 bytes from p must be readable; the loads are
// unaligned, so p may be any address. The anonymous namespace keeps this function apart from the
// ones of the same name in the other variants.
Masks chunkMasks(const char* p, char wanted) {
    const __m256i cr = _mm256_set1_epi8(13);
    const __m256i lf = _mm256_set1_epi8(10);
    const __m256i want = _mm256_set1_epi8(wanted);
    const __m256i sub = _mm256_set1_epi8(26);
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i nul = _mm256_setzero_si256();
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto bits = [](__m256i a, __m256i b) {
        // The cast to unsigned must come before the widening. A match in byte 31 makes the
        // movemask result a negative int, and sign extension would then set bits 32 to 63 as well,
        // reporting matches in the upper half that are not there.
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
    };
    auto either = [](__m256i v, __m256i a, __m256i b) {
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    };
    Masks m;
    m.cr = bits(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(hi, cr));
    m.lf = bits(_mm256_cmpeq_epi8(lo, lf), _mm256_cmpeq_epi8(hi, lf));
    m.wanted = bits(_mm256_cmpeq_epi8(lo, want), _mm256_cmpeq_epi8(hi, want));
    m.rare = bits(either(lo, nul, sub), either(hi, nul, sub));
    // No compare is needed, because movemask takes the top bit of each byte, which is set just for
    // values of 128 and above.
    m.high = bits(lo, hi);
    m.blank = bits(either(lo, space, tab), either(hi, space, tab));
    return m;
}

std::size_t chunksAvx2(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                       std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksAvx2(const char* bytes, std::size_t size, char wanted,
                                  bool watchHighBytes) {
    return countBlock(bytes, size, wanted, watchHighBytes);
}

}  // namespace

// activeScanner() picks this entry only after hasAvx2() has said yes.
const ry::detail::Scanner ry::detail::kAvx2Scanner = {chunksAvx2, blocksAvx2, "avx2"};

#else

// activeScanner() names this object on every x86-64 build, so it must exist even when this file is
// compiled without AVX2; lineScanKind() then reports "portable".
const ry::detail::Scanner ry::detail::kAvx2Scanner = {ry::detail::scanChunksPortable,
                                                      ry::detail::countBlockPortable, "portable"};

#endif
