#pragma once
// Arithmetic that gives the same bits on every processor. The x87 unit of
// 32-bit x86 computes singles and doubles wider than their type and rounds
// them only when they are stored: a result of several steps can differ in
// its last bit from the one every other processor computes, and a random
// pick seeded from it picks another quote. A value passed through these is
// rounded to its type on the spot, as everywhere else.

namespace ry {

inline float roundedSingle(float x) {
    const volatile float stored = x;
    return stored;
}

inline double roundedDouble(double x) {
    const volatile double stored = x;
    return stored;
}

/// The time of day as a single: `seconds` since midnight plus `hundredths`
/// of a second, the fraction rounded to a single before it is added.
inline float secondsWithHundredths(long seconds, long hundredths) {
    const float fraction = roundedSingle(static_cast<float>(hundredths) / 100.0f);
    return roundedSingle(static_cast<float>(seconds) + fraction);
}

}  // namespace ry
