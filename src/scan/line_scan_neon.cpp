// The fast path with NEON (Advanced SIMD), which every 64-bit ARM processor
// has; on 32-bit ARM this file alone is compiled for it and runs only after
// a check of the processor. Built for little-endian processors only: a
// mask takes byte i of a vector as bit i. All it runs is its own, with
// internal linkage (see line_kernel.inc).

#include <arm_neon.h>

#include "platform/cpu.h"
#include "scan/line_scan.h"

#include "scan/line_kernel.inc"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "NEON masks here are little-endian");

namespace {

// NEON has no byte mask of a compare: each lane keeps the bit of its place
// in its byte, and pairwise additions fold the lanes together.
inline uint8x8_t pairs(uint8x16_t lanes) {
    static constexpr std::uint8_t kPlaces[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t placed = vandq_u8(lanes, vld1q_u8(kPlaces));
    return vpadd_u8(vget_low_u8(placed), vget_high_u8(placed));  // two lanes a byte
}

// The lanes of four compares as 64 bits, bit i for byte i.
inline std::uint64_t mask64(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    const uint8x8_t ab = vpadd_u8(pairs(a), pairs(b));  // four lanes a byte
    const uint8x8_t cd = vpadd_u8(pairs(c), pairs(d));
    return vget_lane_u64(vreinterpret_u64_u8(vpadd_u8(ab, cd)), 0);
}

inline bool anyLane(uint8x16_t lanes) {
    return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(lanes), vget_high_u8(lanes))),
                         0) != 0;
}

struct Neon {
    using V = uint8x16_t;
    static constexpr std::size_t kWidth = 16;
    static V load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
    static V splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
    static V eq(V a, V b) { return vceqq_u8(a, b); }
    static V band(V a, V b) { return vandq_u8(a, b); }
    static V bor(V a, V b) { return vorrq_u8(a, b); }
    static V butNot(V a, V b) { return vbicq_u8(a, b); }
    static V sub(V a, V b) { return vsubq_u8(a, b); }
    static V min(V a, V b) { return vminq_u8(a, b); }
    static V minSigned(V a, V b) {
        return vreinterpretq_u8_s8(vminq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)));
    }
    static V bxor(V a, V b) { return veorq_u8(a, b); }
    static bool nonZero(V a) { return anyLane(a); }
    static bool anyZero(V a) { return anyLane(vceqq_u8(a, vdupq_n_u8(0))); }
    static bool anyNotPositive(V a) {
        return anyLane(vcleq_s8(vreinterpretq_s8_u8(a), vdupq_n_s8(0)));
    }
    static std::uint64_t sum(V a) {
        const uint64x2_t s = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(a)));
        return vgetq_lane_u64(s, 0) + vgetq_lane_u64(s, 1);
    }
    static std::uint64_t bits(const V (&v)[4]) { return mask64(v[0], v[1], v[2], v[3]); }
};

using Ops = VectorOps<Neon>;

}  // namespace

const ry::detail::Scanner ry::detail::kNeonScanner = {passLines<Ops>, "neon", ry::kCpuNeon};
