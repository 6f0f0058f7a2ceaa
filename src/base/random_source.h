#pragma once
// The random source of "/R".

#include <cstdint>
#include <cstring>

namespace ry {

/// Fractions 0 <= r < 1, seeded from the time of day by "/R".
class RandomSource {
public:
    void seedRandom(float secondsSinceMidnight) {
        std::uint32_t bits;
        std::memcpy(&bits, &secondsSinceMidnight, sizeof bits);
        state_ = 0x9E3779B97F4A7C15ull ^ bits;
    }
    double next() {
        // splitmix64; the top 53 bits make a double in [0, 1).
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_ = 0;
};

}  // namespace ry
