// The warning for a counter file whose separators the reading passes over,
// and for one that counts no quote.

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
              "printf '1\\r\\n0\\r\\n' > ry-quote.cfg"},
        {"1\n12",
         lf + "\"1\" and \"12\" were read as one number, 112; write it with CR LF line ends: "
              "printf '1\\r\\n12\\r\\n' > ry-quote.cfg"},
        {"5\t12\r\n", tab +
                          "\"5\" and \"12\" were read as one number, 512; write one number a line: "
                          "printf '5\\r\\n12\\r\\n' > ry-quote.cfg"},
        // The second value runs together with a third.
        {"1\r\n3\n4\n",
         lf + "\"3\" and \"4\" were read as one number, 34; write it with CR LF line ends: "
              "printf '1\\r\\n3\\r\\n4\\r\\n' > ry-quote.cfg"},
        // A CR right after a LF does not end the field either.
        {"1\n\r\n2.5\n",
         lf + "\"1\" and \"2.5\" were read as one number, 12.5; write it with CR LF line ends: "
              "printf '1\\r\\n2.5\\r\\n' > ry-quote.cfg"},
        {"7\n8\n9\n",
         lf + "\"7\", \"8\" and \"9\" were read as one number, 789; write it with CR LF line "
              "ends: printf '7\\r\\n8\\r\\n9\\r\\n' > ry-quote.cfg"},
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
        {"1\n1E400\n", ""},
        // Not a tiny file: not all of it is known.
        {"1\n0\n" + std::string(60, ' '), ""},
    };
    for (const auto& k : cases) {
        const auto warning =
            counterFileWarning("ry-quote.cfg", k.bytes, Shell::Posix, std::nullopt);
        ASSERT_EQ(!k.text.empty(), warning.has_value()) << testing::PrintToString(k.bytes);
        if (!warning) continue;
        EXPECT_EQ("ry-quote.cfg", warning->file);
        EXPECT_EQ(k.text, warning->text);
    }
}

// After the run has rewritten the file, the advice starts from what it holds
// now: counting kept the merged first value and wrote its own count.
TEST(CounterFileWarning, AfterARewriteGivesWhatWasMeant) {
    const struct {
        std::string bytes;
        CounterRewrite rewrite;
        Shell shell;
        std::string text;  // empty: no warning
    } cases[] = {
        {"5\n12\n",
         {512, 3, true},
         Shell::Posix,
         "its lines end in LF alone, which ends no line here: \"5\" and \"12\" were read as one "
         "number, 512, and counting the quotes has rewritten the file as 512 and 3; to publish "
         "quote 5 next, write: printf '5\\r\\n3\\r\\n' > RY-QUOTE.CFG"},
        {"1\n0\n",
         {10, 50, true},
         Shell::Windows,
         "its lines end in LF alone, which ends no line here: \"1\" and \"0\" were read as one "
         "number, 10, and counting the quotes has rewritten the file as 10 and 50; to publish "
         "quote 1 next, write: cmd /c \">RY-QUOTE.CFG echo 1& >>RY-QUOTE.CFG echo 50\""},
        // Counting reads the first value only and writes its own count.
        {"1\r\n3\n4\n", {1, 3, true}, Shell::Posix, ""},
        {"1\n0\r\n3\r\n",
         {11, 3, false},
         Shell::Posix,
         "its lines end in LF alone, which ends no line here: \"1\" and \"0\" were read as one "
         "number, 10; this run has rewritten the file as 11 and 3, one number a line"},
        // Publishing read two values; what came after them is gone.
        {"1\r\n3\r\n4\n5\n", {2, 3, false}, Shell::Posix, ""},
    };
    for (const auto& k : cases) {
        const auto warning = counterFileWarning("RY-QUOTE.CFG", k.bytes, k.shell, k.rewrite);
        ASSERT_EQ(!k.text.empty(), warning.has_value()) << testing::PrintToString(k.bytes);
        if (warning) {
            EXPECT_EQ(k.text, warning->text);
        }
    }
}

TEST(NoQuotesWarning, ForACountBelowOne) {
    EXPECT_FALSE(noQuotesWarning("RY-QUOTE.CFG", 1).has_value());
    EXPECT_FALSE(noQuotesWarning("RY-QUOTE.CFG", 12).has_value());
    for (float count : {0.0f, -3.0f, 0.5f}) {
        const auto warning = noQuotesWarning("ry-quote.cfg", count);
        ASSERT_TRUE(warning.has_value()) << count;
        EXPECT_EQ("ry-quote.cfg", warning->file);
        EXPECT_TRUE(warning->text.find("every run publishes quote 1; count the quotes with "
                                       "ry-fg20 /Q") != std::string::npos)
            << warning->text;
    }
}

}  // namespace
}  // namespace ry
