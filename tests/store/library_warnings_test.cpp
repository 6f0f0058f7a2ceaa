// What the operator is told about a library whose lines will not do what
// its author meant: one warning per trap, none for the same library without
// it, and nothing of it on the console, in a file or in the exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_fixture.h"

namespace ry {
namespace {

using test::ProgramRun;
using namespace std::string_literals;

// The texts of the warning lines on standard error, each checked to be one
// line of plain ASCII about the library.
std::vector<std::string> texts(const std::string& err) {
    const std::string prefix = "ry-fg20: warning: ";
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(prefix)) continue;  // a failure's message
        const std::string about = line.substr(prefix.size());
        EXPECT_TRUE(about.starts_with("RY-QUOTE.LIB: ")) << line;
        for (char c : about) {
            EXPECT_TRUE(c >= 32 && c < 127) << "not one line of plain ASCII: " << line;
        }
        out.push_back(about.substr(std::string("RY-QUOTE.LIB: ").size()));
    }
    return out;
}

// Counts the quotes of `library`; the count and the screen must not depend
// on the warnings, so the same run is checked against the count alone.
std::vector<std::string> countWarnings(const std::string& library, const std::string& count) {
    ProgramRun p;
    p.fs.files["RY-QUOTE.CFG"] = "1\r\n0\r\n";
    p.fs.files["RY-QUOTE.LIB"] = library;
    EXPECT_EQ(p.run({"/Q", "/N"}), 0);
    EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], "1\r\n" + count + "\r\n");
    EXPECT_EQ(p.out.bytes, "Please wait...\r\nNumber of Quotes:            " + count + " \r\n\r\n");
    return texts(p.err.bytes);
}

TEST(LibraryWarnings, QuoteCountingNamesEachTrap) {
    const std::string wide(79, 'w');
    const struct {
        std::string trap;   // a library with one trap
        std::string count;  // its quotes
        std::string clean;  // the same without it
        std::string cleanCount;
        std::string warning;  // the whole text
    } cases[] = {
        {"a\n^\nb\n^\n", "0", "a\r\n^\r\nb\r\n^\r\n", "2",
         "no line is a quote separator and the lines end in LF alone; convert the library "
         "with: sed -i 's/$/\\r/' RY-QUOTE.LIB"},
        {"a\r\nb\r\n", "0", "a\r\nb\r\n^\r\n", "1",
         "no line is a quote separator (a line holding exactly ^): the library has no quotes"},
        {"caf\xc3\xa9 \xe2\x80\x94 ok\r\n^\r\n", "1", "caf\x82 \xc4\xc4 ok\r\n^\r\n", "1",
         "the library is UTF-8 text, which callers see garbled in CP437; convert it with: "
         "iconv -f UTF-8 -t CP437//TRANSLIT RY-QUOTE.LIB > CP437.LIB && mv CP437.LIB "
         "RY-QUOTE.LIB"},
        {"a\r\n^\r\nb\r\nc\r\n", "1", "a\r\n^\r\nb\r\nc\r\n^\r\n", "2",
         "2 lines after the last quote separator (from line 3) belong to no quote; end the "
         "last quote with a line holding ^"},
        {"a\r\n^ \r\nb\r\n^^\r\n\t^\r\n ^ \r\n^\r\n", "1", "a\r\n^\r\nb\r\nx^2\r\n^\r\n", "2",
         "4 lines look like a quote separator but are not exactly ^ (line 2, 4, 5, ...); a "
         "separator holds ^ alone, with no blanks"},
        {"a\r\n" + wide + "\r\n^\r\n" + wide + "x\r\n^\r\n", "2",
         "a\r\n" + wide.substr(1) + "\r\n^\r\n", "1",
         "2 lines of 79 bytes or more cannot be centred with /C (the first is line 2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countWarnings(c.trap, c.count), std::vector<std::string>{c.warning}) << c.trap;
        EXPECT_EQ(countWarnings(c.clean, c.cleanCount), std::vector<std::string>{}) << c.clean;
    }
}

TEST(LibraryWarnings, TrapsAreNamedInTheOrderOfTheList) {
    const std::vector<std::string> all =
        countWarnings("^ \r\ncaf\xc3\xa9\r\n^\r\n" + std::string(80, 'w') + "\r\n", "1");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].rfind("1 line looks like a quote separator but is not", 0), 0u) << all[0];
    EXPECT_EQ(all[1].rfind("the library is UTF-8", 0), 0u) << all[1];
    EXPECT_EQ(all[2].rfind("1 line after the last quote separator (from line 4) belongs", 0), 0u)
        << all[2];
    EXPECT_EQ(all[3].rfind("1 line of 79 bytes or more cannot", 0), 0u) << all[3];
}

// A library like the benchmark's: quotes of 1 to 6 lines of 10 to 78 bytes
// of words, CR LF line ends, each closed by "^", over several read blocks.
TEST(LibraryWarnings, NoneForAnOrdinaryLargeLibrary) {
    std::string library;
    std::uint64_t x = 88172645463325252ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    int quotes = 0;
    while (library.size() < (3u << 20)) {
        for (int l = 1 + static_cast<int>(next() % 6); l > 0; --l) {
            std::string line;
            const auto length = static_cast<std::size_t>(10 + next() % 69);
            while (line.size() < length) line += line.empty() || next() % 5 ? "word" : " ";
            line.resize(length);
            library += line + "\r\n";
        }
        library += "^\r\n";
        ++quotes;
    }
    EXPECT_EQ(countWarnings(library, std::to_string(quotes)), std::vector<std::string>{});
}

TEST(LibraryWarnings, AFailedPublishingRunExplainsItself) {
    const struct {
        std::string library;
        int status;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a\n^\nb\n^\n",
         62,
         {"no line is a quote separator and the lines end in LF alone; convert the library "
          "with: sed -i 's/$/\\r/' RY-QUOTE.LIB"}},
        {[] {
             std::string lines;  // one line of LF-separated text, too long to read
             while (lines.size() < 40000) lines += "a quote\n^\n";
             return lines;
         }(),
         5,
         {"no line is a quote separator and the lines end in LF alone; convert the library "
          "with: sed -i 's/$/\\r/' RY-QUOTE.LIB"}},
        {"a\r\n^ \r\n",
         62,
         {"no line is a quote separator (a line holding exactly ^): the library has no quotes",
          "1 line looks like a quote separator but is not exactly ^ (line 2); a separator "
          "holds ^ alone, with no blanks"}},
        {"a\r\n^\r\ncaf\xc3\xa9\r\n", 0, {}},  // publishing says nothing of what did not fail it
    };
    for (const auto& c : cases) {
        ProgramRun p;
        p.fs.files["RY-QUOTE.CFG"] = "1\r\n0\r\n";
        p.fs.files["RY-QUOTE.LIB"] = c.library;
        EXPECT_EQ(p.run({"/N"}), c.status) << c.library;
        EXPECT_EQ(texts(p.err.bytes), c.warnings) << c.library;
        EXPECT_EQ(p.fs.files.count("QUOTE.ASC"), c.status == 0 ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ry
