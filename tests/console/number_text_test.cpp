/*
 * Checks the text made from singles and 16-bit integers: at most seven significant digits for a
 * single, no zero before the point, and an exponent where the plain form would be too long. The
 * padded and the bare form are checked too.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ry {
namespace {

struct NumberCase {
    float value;
    const char* text;
};

TEST(NumberText, SinglesWithSevenSignificantDigits) {
    // Below 1 the plain form holds up to seven decimals: .0000001 fits, but .01234567 would need
    // eight and becomes 1.234567E-02.
    const NumberCase cases[] = {
        {5, "5"},
        {12.5f, "12.5"},
        {0.5f, ".5"},
        {0.05f, ".05"},
        {100, "100"},
        {1234567, "1234567"},
        {9999999, "9999999"},
        {10000000, "1E+07"},
        {12345678, "1.234568E+07"},
        {16777216, "1.677722E+07"},
        {0.00000001f, "1E-08"},
        {0.0000001f, ".0000001"},
        {0.01234567f, "1.234567E-02"},
        {-3, "-3"},
        {-0.5f, "-.5"},
        {0, "0"},
        {-0.0f, "0"},
        {1E+38f, "1E+38"},
        {0.1f, ".1"},  // 0.100000001490116...: the eighth digit is 0
        {3.5f, "3.5"},
        {2.5f, "2.5"},
        {12345665, "1.234567E+07"},  // an exact tie rounds up, unlike printf
        {9999999.5f, "1E+07"},       // rounding carries into a new digit
        {1.5E-7f, "1.5E-07"},
        {123456.7f, "123456.7"},
        {1E-45f, "1.401298E-45"},  // the smallest single
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
    }
}

// The print form puts a blank in place of a missing minus and another blank after the number; the
// write form has neither.
TEST(NumberText, PrintAndWriteForms) {
    EXPECT_EQ(printForm(5.0f), " 5 ");
    EXPECT_EQ(printForm(-3.0f), "-3 ");
    EXPECT_EQ(printForm(0.0f), " 0 ");
    EXPECT_EQ(printForm(0.5f), " .5 ");
    EXPECT_EQ(printForm(10000000.0f), " 1E+07 ");
    EXPECT_EQ(writeForm(5.0f), "5");
    EXPECT_EQ(writeForm(-3.0f), "-3");
    EXPECT_EQ(writeForm(10000000.0f), "1E+07");
}

TEST(NumberText, Integers) {
    EXPECT_EQ(printForm(std::int16_t{53}), " 53 ");
    EXPECT_EQ(printForm(std::int16_t{-7}), "-7 ");
    // The lowest 16-bit value has no positive counterpart in 16 bits, so its digits cannot come
    // from negating it in that type.
    EXPECT_EQ(printForm(std::int16_t{-32768}), "-32768 ");
    EXPECT_EQ(numberText(std::int16_t{0}), "0");
}

}  // namespace
}  // namespace ry
