// The random pick from the time of day: the same instant gives the same
// seed, and so the same quote, on every processor. The expected values are
// those of the x86-64 build, whose singles are rounded at every step; the
// x87 unit of 32-bit x86 keeps the fraction of a second wider unless told,
// which changed 43 of the day's instants, all in its first eight seconds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/exact_rounding.h"
#include "base/random_source.h"
#include "bulletin/generation.h"

namespace ry {
namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ClockSeed, InstantsGiveTheSameSingleEverywhere) {
    struct Case {
        long seconds;
        long hundredths;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {0, 0, 0x00000000},  {0, 1, 0x3c23d70a},      {1, 18, 0x3f970a3e},
        {1, 32, 0x3fa8f5c2}, {2, 36, 0x40170a3e},     {4, 53, 0x4090f5c2},
        {7, 97, 0x40ff0a3e}, {43200, 50, 0x4728c080}, {86399, 99, 0x47a8bfff},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bits, bitsOf(secondsWithHundredths(c.seconds, c.hundredths)))
            << c.seconds << " s " << c.hundredths << " hundredths";
    }
}

TEST(ClockSeed, EveryInstantOfADayGivesTheSameSingleEverywhere) {
    // FNV-1a over the singles' bits, instant by instant.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (long seconds = 0; seconds < 86400; ++seconds) {
        for (long hundredths = 0; hundredths < 100; ++hundredths) {
            hash = (hash ^ bitsOf(secondsWithHundredths(seconds, hundredths))) * 0x100000001b3ull;
        }
    }
    EXPECT_EQ(0x54b9b35c0ae23fc2ull, hash);
}

TEST(RandomPick, AnInstantPicksTheSameQuoteEverywhere) {
    struct Case {
        long seconds;
        long hundredths;
        float quoteCount;
        float picked;
    };
    const Case cases[] = {
        {0, 0, 3, 2},       {1, 18, 7, 5},     {2, 36, 1000, 511}, {7, 97, 16777216, 7470051},
        {43200, 50, 12, 6}, {86399, 99, 5, 3},
    };
    for (const Case& c : cases) {
        RandomSource random;
        random.seedRandom(secondsWithHundredths(c.seconds, c.hundredths));
        EXPECT_EQ(c.picked, pickRandomQuote(random, c.quoteCount))
            << c.seconds << " s " << c.hundredths << " hundredths, " << c.quoteCount << " quotes";
    }
}

}  // namespace
}  // namespace ry
