// The fast path with AVX-512 (F and BW): one compare gives the mask of a
// whole 64-byte chunk. This file alone is compiled for AVX-512 and runs only
// after a run-time check of the processor; it includes nothing that defines
// shared inline code (see line_scan_chunks.inc).

#if defined(__x86_64__) && defined(__AVX512BW__)
#include <immintrin.h>
#endif

#include "console/line_scan.h"

#if defined(__x86_64__) && defined(__AVX512BW__)

#include "console/line_scan_chunks.inc"

namespace {

Masks chunkMasks(const char* p, char wanted) {
    const __m512i v = _mm512_loadu_si512(p);
    auto is = [v](char c) {
        return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
    };
    Masks m;
    m.cr = is(13);
    m.lf = is(10);
    m.wanted = is(wanted);
    m.rare = is(0) | is(26);
    m.high = static_cast<std::uint64_t>(_mm512_movepi8_mask(v));
    m.blank = is(' ') | is('\t');
    return m;
}

std::size_t chunksAvx512(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                         std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksAvx512(const char* bytes, std::size_t size, char wanted,
                                    bool watchHighBytes) {
    return countBlock(bytes, size, wanted, watchHighBytes);
}

}  // namespace

const ry::detail::Scanner ry::detail::kAvx512Scanner = {chunksAvx512, blocksAvx512, "avx512"};

#else

const ry::detail::Scanner ry::detail::kAvx512Scanner = {ry::detail::scanChunksPortable,
                                                        ry::detail::countBlockPortable, "portable"};

#endif
