/*
 * Checks how the driver turns its arguments into switches, with tables of inputs and expected
 * results. The arguments are joined into one capitalised command string, which is then searched
 * for a switch text or for the colour character after "/T". Arguments that hold no switch are
 * found from the separate arguments, before any joining.
 */
#include "driver/switches.h"

#include <gtest/gtest.h>

#include "console/colours.h"

namespace ry {
namespace {

TEST(CommandString, JoinedTrimmedCutAndInCapitals) {
    // Arguments are joined with one blank, and the string ends at the first CR or NUL, so "/n\r/q"
    // gives "/N". The NUL case passes its length of 5, since a plain literal would already stop at
    // the NUL and test nothing.
    const struct {
        std::vector<std::string> arguments;
        std::string commandString;
    } cases[] = {
        {{}, ""},
        {{"/n", "/h"}, "/N /H"},
        {{"  /q"}, "/Q"},
        {{"\t/q"}, "\t/Q"},  // only blanks are dropped
        {{"/n\r/q"}, "/N"},
        {{std::string("/n\0/q", 5)}, "/N"},
        {{"c:/temp", "\xe4/x"}, "C:/TEMP \xe4/X"},  // bytes above 127 stay
    };
    for (const auto& k : cases) EXPECT_EQ(makeCommandString(k.arguments), k.commandString);
}

// Text that holds no switch is still ignored; the run names it.
TEST(CommandString, ArgumentsWithoutASwitchAreNamed) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> ignored;
    } cases[] = {
        {{}, {}},
        {{"/N", "/q", "/TE"}, {}},
        {{"N"}, {"N"}},
        {{"/X", "/N"}, {"/X"}},
        {{"\\Q", "-N"}, {"\\Q", "-N"}},    // (an option is found before this is asked)
        {{"/NOW", "C:/TEMP", "/nx"}, {}},  // a switch text anywhere counts
        {{"", "  "}, {}},                  // nothing typed
        {{"N H"}, {"N H"}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ignoredArguments(k.arguments), k.ignored) << testing::PrintToString(k.arguments);
    }
}

TEST(CommandString, SwitchesAreFoundAnywhere) {
    EXPECT_TRUE(hasSwitch("/NOW", "/N"));
    EXPECT_TRUE(hasSwitch("C:/TEMP", "/T"));
    // The slash is part of the match, so an N after a dash or backslash does not count.
    EXPECT_FALSE(hasSwitch("-N \\N", "/N"));
    EXPECT_FALSE(hasSwitch("", "/N"));
}

// Just one character is read, as a hexadecimal digit: "/T10" gives 1, and "C:/TEMP" gives 14 from
// its E. The first "/T" wins, and 0, a non-digit or the end of the string selects no row.
TEST(TextColour, SelectedByTheCharacterAfterTheFirstSlashT) {
    const struct {
        const char* commandString;
        int screenColour;  // 0: no row
        const char* sgr;
    } cases[] = {
        {"/T3", 3, "[36m"},
        {"/TB", 11, "[1;36m"},
        {"/TF", 15, "[1m"},
        {"/T10", 1, "[34m"},
        {"/T5 /T9", 5, "[35m"},
        {"/TC", 12, "[1;31m"},
        {"C:/TEMP", 14, "[1;33m"},
        {"/T8", 8, "[1;30m"},
        {"/TA", 10, "[1;32m"},
        {"/T0", 0, ""},
        {"/TG", 0, ""},
        {"/T ", 0, ""},
        {"X /T", 0, ""},
    };
    for (const auto& k : cases) {
        auto row = selectTextColour(k.commandString);
        if (k.screenColour == 0) {
            EXPECT_FALSE(row.has_value()) << k.commandString;
            continue;
        }
        // Stops the test here, because the next lines dereference the row.
        ASSERT_TRUE(row.has_value()) << k.commandString;
        EXPECT_EQ(row->screenColour, k.screenColour) << k.commandString;
        EXPECT_EQ(row->sgrText, k.sgr) << k.commandString;
    }
    // An invalid choice yields an empty result, not this row, so the default is checked on its
    // own.
    EXPECT_EQ(defaultTextColour().screenColour, 4);
    EXPECT_EQ(defaultTextColour().sgrText, "[31m");
}

}  // namespace
}  // namespace ry
