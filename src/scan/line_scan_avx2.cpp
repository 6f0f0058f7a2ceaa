// The fast path with AVX2. This file alone is compiled for AVX2 and runs
// only after a run-time check of the processor; it includes nothing that
// defines shared inline code (see line_scan_chunks.inc).

#include <immintrin.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_scan_chunks.inc"

namespace {

inline Masks chunkMasks(const char* p, char wanted) {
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
    m.high = bits(lo, hi);
    m.blank = bits(either(lo, space, tab), either(hi, space, tab));
    return m;
}

struct Avx2 {
    using Vec = __m256i;
    using Lanes = __m256i;
    using Count = __m256i;
    static constexpr std::size_t kWidth = 32;
    static Vec splat(char c) { return _mm256_set1_epi8(c); }
    static Vec load(const char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Lanes eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Lanes bitAnd(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
    static Lanes bitOr(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
    static Lanes andNot(Lanes a, Lanes b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static Lanes high(Vec v) { return v; }  // the top bit of a byte is what counts
    static std::uint64_t bits(Lanes v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
    static bool any(Lanes v) { return _mm256_movemask_epi8(v) != 0; }
    static Count noCount() { return _mm256_setzero_si256(); }
    // A set lane is -1: subtracting it counts one.
    static Count countLanes(Count counts, Lanes v) { return _mm256_sub_epi8(counts, v); }
    static std::uint64_t sumCount(Count counts) {
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i half =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(half, 8)));
    }
};

std::size_t chunksAvx2(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                       std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksAvx2(const char* bytes, std::size_t size, char wanted,
                                  bool watchHighBytes) {
    return countBlockLanes<Avx2>(bytes, size, wanted, watchHighBytes);
}

}  // namespace

const ry::detail::Scanner ry::detail::kAvx2Scanner = {chunksAvx2, blocksAvx2, "avx2", ry::kCpuAvx2};
