// The fast path with NEON (Advanced SIMD), which every 64-bit ARM processor
// has; on 32-bit ARM this file alone is compiled for it and runs only after
// a run-time check of the processor. Little-endian only: the masks take
// byte i of a vector as bit i. Includes nothing that defines shared inline
// code (see line_scan_chunks.inc).

#if defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#endif

#include "scan/line_scan.h"

#if defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

#include "scan/line_scan_chunks.inc"

namespace {

// NEON has no byte mask of a compare: each lane keeps the bit of its place
// in its byte, and pairwise additions fold eight lanes into a byte.
inline uint8x16_t placeBits(uint8x16_t lanes) {
    static constexpr std::uint8_t kPlaces[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    return vandq_u8(lanes, vld1q_u8(kPlaces));
}

// Eight bytes, each holding the bits of two neighbouring lanes.
inline uint8x8_t pairs(uint8x16_t placed) {
    return vpadd_u8(vget_low_u8(placed), vget_high_u8(placed));
}

// The lanes of four vectors as 64 bits, bit i for byte i.
inline std::uint64_t mask64(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    const uint8x8_t ab = vpadd_u8(pairs(placeBits(a)), pairs(placeBits(b)));
    const uint8x8_t cd = vpadd_u8(pairs(placeBits(c)), pairs(placeBits(d)));
    return vget_lane_u64(vreinterpret_u64_u8(vpadd_u8(ab, cd)), 0);
}

inline uint8x16_t highLanes(uint8x16_t v) {
    return vcltq_s8(vreinterpretq_s8_u8(v), vdupq_n_s8(0));
}

inline Masks chunkMasks(const char* p, char wanted) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    const uint8x16_t cr = vdupq_n_u8(13);
    const uint8x16_t lf = vdupq_n_u8(10);
    const uint8x16_t want = vdupq_n_u8(static_cast<std::uint8_t>(wanted));
    const uint8x16_t sub = vdupq_n_u8(26);
    const uint8x16_t nul = vdupq_n_u8(0);
    const uint8x16_t space = vdupq_n_u8(' ');
    const uint8x16_t tab = vdupq_n_u8('\t');
    const uint8x16_t v[4] = {vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32),
                             vld1q_u8(bytes + 48)};
    auto each = [&v](auto lanes) {
        return mask64(lanes(v[0]), lanes(v[1]), lanes(v[2]), lanes(v[3]));
    };
    Masks m;
    m.cr = each([&](uint8x16_t x) { return vceqq_u8(x, cr); });
    m.lf = each([&](uint8x16_t x) { return vceqq_u8(x, lf); });
    m.wanted = each([&](uint8x16_t x) { return vceqq_u8(x, want); });
    m.rare = each([&](uint8x16_t x) { return vorrq_u8(vceqq_u8(x, nul), vceqq_u8(x, sub)); });
    m.high = each([](uint8x16_t x) { return highLanes(x); });
    m.blank = each([&](uint8x16_t x) { return vorrq_u8(vceqq_u8(x, space), vceqq_u8(x, tab)); });
    return m;
}

struct Neon {
    using Vec = uint8x16_t;
    using Lanes = uint8x16_t;
    using Count = uint8x16_t;
    static constexpr std::size_t kWidth = 16;
    static Vec splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
    static Vec load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
    static Lanes eq(Vec a, Vec b) { return vceqq_u8(a, b); }
    static Lanes bitAnd(Lanes a, Lanes b) { return vandq_u8(a, b); }
    static Lanes bitOr(Lanes a, Lanes b) { return vorrq_u8(a, b); }
    static Lanes andNot(Lanes a, Lanes b) { return vbicq_u8(b, a); }  // ~a & b
    static Lanes high(Vec v) { return highLanes(v); }
    static std::uint64_t bits(Lanes v) {
        const uint8x8_t fours = vpadd_u8(pairs(placeBits(v)), vdup_n_u8(0));
        const uint8x8_t eights = vpadd_u8(fours, fours);
        return vget_lane_u16(vreinterpret_u16_u8(eights), 0);
    }
    static bool any(Lanes v) {
        return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(v), vget_high_u8(v))), 0) != 0;
    }
    static Count noCount() { return vdupq_n_u8(0); }
    // A set lane is 255, -1 in the lane's arithmetic: subtracting it counts one.
    static Count countLanes(Count counts, Lanes v) { return vsubq_u8(counts, v); }
    static std::uint64_t sumCount(Count counts) {
        const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counts)));
        return vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1);
    }
};

std::size_t chunksNeon(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                       std::size_t maxLine, ry::LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

ry::detail::BlockCount blocksNeon(const char* bytes, std::size_t size, char wanted,
                                  bool watchHighBytes) {
    return countBlockLanes<Neon>(bytes, size, wanted, watchHighBytes);
}

}  // namespace

const ry::detail::Scanner ry::detail::kNeonScanner = {chunksNeon, blocksNeon, "neon"};

#else

const ry::detail::Scanner ry::detail::kNeonScanner = {ry::detail::scanChunksPortable,
                                                      ry::detail::countBlockPortable, "portable"};

#endif
