// The warning for a counter file whose separators the reading passes over.

#include "store/counter_file.h"

#include <gtest/gtest.h>

namespace ry {
namespace {

TEST(CounterFileWarning, OnlyWhenTwoNumbersRunTogether) {
    const std::string lf = "its lines end in LF alone, which ends no line here: ";
    const std::string tab = "a TAB is no separator in this file: ";
    const struct {
        std::string bytes;
        std::string text;  // empty: no warning
    } cases[] = {
        {"1\n0\n",
         lf + "\"1\" and \"0\" were read as one number, 10; write it with CR LF line ends: "
              "printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG"},
        {"1\n12",
         lf + "\"1\" and \"12\" were read as one number, 112; write it with CR LF line ends: "
              "printf '1\\r\\n12\\r\\n' > RY-QUOTE.CFG"},
        {"5\t12\r\n", tab +
                          "\"5\" and \"12\" were read as one number, 512; write one number a line: "
                          "printf '5\\r\\n12\\r\\n' > RY-QUOTE.CFG"},
        // The second value runs together with a third.
        {"1\r\n3\n4\n",
         lf + "\"3\" and \"4\" were read as one number, 34; write it with CR LF line ends: "
              "printf '1\\r\\n3\\r\\n4\\r\\n' > RY-QUOTE.CFG"},
        // A CR right after a LF does not end the field either.
        {"1\n\r\n2.5\n",
         lf + "\"1\" and \"2.5\" were read as one number, 12.5; write it with CR LF line ends: "
              "printf '1\\r\\n2.5\\r\\n' > RY-QUOTE.CFG"},
        {"7\n8\n9\n",
         lf + "\"7\", \"8\" and \"9\" were read as one number, 789; write it with CR LF line "
              "ends: printf '7\\r\\n8\\r\\n9\\r\\n' > RY-QUOTE.CFG"},
        // No trap: the values stand apart, or there is only one.
        {"1\r\n0\r\n", ""},
        {"1\r0\r", ""},
        {"5,12", ""},
        {"5 \n12\n", ""},
        {"5,\n12\n", ""},
        {"5\n", ""},
        {"\n5\n", ""},
        {"", ""},
        {"\t\t", ""},
        // Other faults are not this warning's.
        {"abc\n3\n", ""},
        {"1\nx\n", ""},
        // Not a tiny file: not all of it is known.
        {"1\n0\n" + std::string(60, ' '), ""},
    };
    for (const auto& k : cases) {
        const auto warning = counterFileWarning(k.bytes);
        ASSERT_EQ(!k.text.empty(), warning.has_value()) << testing::PrintToString(k.bytes);
        if (!warning) continue;
        EXPECT_EQ("RY-QUOTE.CFG", warning->file);
        EXPECT_EQ(k.text, warning->text);
    }
}

}  // namespace
}  // namespace ry
