// The fast path with NEON (Advanced SIMD), which every 64-bit ARM processor
// has; on 32-bit ARM this file alone is compiled for it and runs only after
// a check of the processor. Built for little-endian processors only: a
// mask takes byte i of a vector as bit i. Includes nothing that defines
// shared inline code (see line_kernel.inc).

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

struct Ops {
    struct Acc {
        uint8x16_t least;  // the least of each byte and the byte XOR 26: 0 for NUL and 26
        uint8x16_t high;   // the bytes ORed: the top bit for a byte above 127
    };
    static Acc none() { return {vdupq_n_u8(0xFF), vdupq_n_u8(0)}; }
    static uint8x16_t load(const char* p) {
        return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    }
    static Masks chunk(const char* p, char wanted, Acc& acc) {
        const uint8x16_t sub = vdupq_n_u8(26);
        const uint8x16_t v[4] = {load(p), load(p + 16), load(p + 32), load(p + 48)};
        for (const uint8x16_t x : v) {
            acc.least = vminq_u8(acc.least, vminq_u8(x, veorq_u8(x, sub)));
            acc.high = vorrq_u8(acc.high, x);
        }
        auto equal = [&v](std::uint8_t byte) {
            const uint8x16_t b = vdupq_n_u8(byte);
            return mask64(vceqq_u8(v[0], b), vceqq_u8(v[1], b), vceqq_u8(v[2], b),
                          vceqq_u8(v[3], b));
        };
        return {equal(13), equal(10), equal(static_cast<std::uint8_t>(wanted))};
    }
    static bool anyRare(const Acc& acc) { return anyLane(vceqq_u8(acc.least, vdupq_n_u8(0))); }
    static bool anyHigh(const Acc& acc) { return anyLane(vtstq_u8(acc.high, vdupq_n_u8(0x80))); }
    static std::uint64_t blanks(const char* p) {
        const uint8x16_t space = vdupq_n_u8(' ');
        const uint8x16_t tab = vdupq_n_u8('\t');
        uint8x16_t b[4];
        for (int k = 0; k < 4; ++k) {
            const uint8x16_t v = load(p + 16 * k);
            b[k] = vorrq_u8(vceqq_u8(v, space), vceqq_u8(v, tab));
        }
        return mask64(b[0], b[1], b[2], b[3]);
    }
};

std::size_t passNeon(const char* bytes, std::size_t size, const ry::ScanRequest& request,
                     ry::LineScanState& state, std::size_t& ruled) {
    return passLines<Ops>(bytes, size, request, state, ruled);
}

}  // namespace

const ry::detail::Scanner ry::detail::kNeonScanner = {passNeon, "neon", ry::kCpuNeon};
