#include "channels/number_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/run_error.h"

namespace ry {
namespace {

// The number a whole field holds, as the parser reads it.
float parseNumberField(std::string_view field) {
    NumberParser parser;
    for (const char c : field) parser.take(static_cast<unsigned char>(c));
    return parser.value();
}

TEST(NumberParser, FieldsAndTheirValues) {
    const std::string zeros792(792, '0');
    const struct {
        std::string field;
        float value;
    } cases[] = {
        {"", 0.0f},
        {"abc", 0.0f},
        {"12abc", 12.0f},
        {"+7", 7.0f},
        {"1E2", 100.0f},
        {"2.5", 2.5f},
        {"-1.5D1", -15.0f},
        {".5e-1", 0.05f},
        {"0012", 12.0f},
        {"1 2\t3\n4\r5", 12345.0f},  // blanks and line ends inside are ignored
        {"1e", 1.0f},
        {"1e-", 1.0f},
        {"-", 0.0f},
        {"E5", 0.0f},  // an exponent needs a digit before it
        {"1.2.3", 1.2f},
        {"16777217", 16777216.0f},  // a tie, to the even neighbour
        {"16777219", 16777220.0f},
        {"1E-999", 0.0f},                                   // underflow is 0
        {"1.401298464324817e-45", 1.401298464324817e-45f},  // the smallest single
        {"3.4028234e38", 3.4028234e38f},
        {"1" + std::string(400, '0') + "E-400", 1.0f},
        {"." + std::string(2000, '0') + "1E2010", 1E9f},
        {std::string(3000, '9') + "E-3000", 1.0f},
        // Exactly on the midpoint between 33554432 and 33554436: to even.
        {"33554434." + zeros792, 33554432.0f},
        // Above it by a digit past the 800 kept ones: up.
        {"33554434." + zeros792 + "1", 33554436.0f},
        {"33554434" + zeros792 + "1E-793", 33554436.0f},
        // Below it by a digit past them: down, whatever the dropped digit.
        {"33554433." + std::string(792, '9') + "9", 33554432.0f},
        // Dropped zeros change nothing.
        {"33554434." + zeros792 + "0000", 33554432.0f},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(parseNumberField(k.field), k.value) << k.field.substr(0, 60);
    }
}

TEST(NumberParser, SignOfZero) {
    EXPECT_TRUE(std::signbit(parseNumberField("-0")));
    EXPECT_TRUE(std::signbit(parseNumberField("-")));
    EXPECT_FALSE(std::signbit(parseNumberField("0")));
}

TEST(NumberParser, BeyondASingleRaisesOverflow) {
    for (const std::string& field :
         std::initializer_list<std::string>{"1E39", "-1E39", "1E309", "3.4028236e38",
                                            "1" + std::string(400, '0'), "1E999999999999"}) {
        int error = 0;
        try {
            parseNumberField(field);
        } catch (const RunError& e) {
            error = e.code();
        }
        EXPECT_EQ(error, code::kOverflow) << field.substr(0, 60);
    }
}

}  // namespace
}  // namespace ry
