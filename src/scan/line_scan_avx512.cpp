// The fast path with AVX-512 (F and BW): one compare gives the mask of a
// whole 64-byte chunk. This file alone is compiled for AVX-512 and runs only
// after a run-time check of the processor; it includes nothing that defines
// shared inline code (see line_scan_chunks.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_scan_chunks.inc"

namespace {

inline std::uint64_t inGeneralRegister(__mmask64 mask) {
    return _cvtmask64_u64(mask);
}

inline Masks chunkMasks(const char* p, char wanted) {
    const __m512i v = _mm512_loadu_si512(p);
    auto is = [v](char c) { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)); };
    Masks m;
    m.cr = inGeneralRegister(is(13));
    m.lf = inGeneralRegister(is(10));
    m.wanted = inGeneralRegister(is(wanted));
    m.rare = inGeneralRegister(_kor_mask64(_mm512_testn_epi8_mask(v, v), is(26)));
    m.high = inGeneralRegister(_mm512_movepi8_mask(v));
    m.blank = inGeneralRegister(_kor_mask64(is(' '), is('\t')));
    return m;
}

struct Avx512 {
    using Vec = __m512i;
    using Lanes = __mmask64;
    using Count = __m512i;
    static constexpr std::size_t kWidth = 64;
    static Vec splat(char c) { return _mm512_set1_epi8(c); }
    static Vec load(const char* p) { return _mm512_loadu_si512(p); }
    static Lanes eq(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static Lanes bitAnd(Lanes a, Lanes b) { return _kand_mask64(a, b); }
    static Lanes bitOr(Lanes a, Lanes b) { return _kor_mask64(a, b); }
    static Lanes andNot(Lanes a, Lanes b) { return _kandn_mask64(a, b); }  // ~a & b
    static Lanes high(Vec v) { return _mm512_movepi8_mask(v); }
    static std::uint64_t bits(Lanes v) { return _cvtmask64_u64(v); }
    static bool any(Lanes v) { return _cvtmask64_u64(v) != 0; }
    static Count noCount() { return _mm512_setzero_si512(); }
    static Count countLanes(Count counts, Lanes v) {
        return _mm512_mask_sub_epi8(counts, v, counts, _mm512_set1_epi8(-1));
    }
    static std::uint64_t sumCount(Count counts) {
        std::uint64_t sums[8];
        _mm512_storeu_si512(sums, _mm512_sad_epu8(counts, _mm512_setzero_si512()));
        std::uint64_t total = 0;
        for (std::uint64_t sum : sums) total += sum;
        return total;
    }
};

std::size_t chunksAvx512(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                         std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksAvx512(const char* bytes, std::size_t size, char wanted,
                                    bool watchHighBytes) {
    return countBlockLanes<Avx512>(bytes, size, wanted, watchHighBytes);
}

}  // namespace

const ry::detail::Scanner ry::detail::kAvx512Scanner = {chunksAvx512, blocksAvx512, "avx512",
                                                        ry::kCpuAvx512bw};
