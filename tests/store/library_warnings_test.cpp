// What the operator is told about a library whose lines will not do what
// its author meant: one warning per trap, none for the same library without
// it, and nothing of it on the console, in a file or in the exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell.h"
#include "store/advice.h"
#include "support/program_fixture.h"

namespace ry {
namespace {

using test::ProgramRun;
using namespace std::string_literals;

// The commands are those of the system the tests run on.
const std::string kConvertLineEnds = lineEndCommand(kHostShell, "RY-QUOTE.LIB");
const std::string kConvertUtf8 = cp437Command(kHostShell, "RY-QUOTE.LIB", "UTF-8");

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
         "with: " +
             kConvertLineEnds},
        {"Quote one, said by someone\nwho said it\n^\nQuote two, said by another\nwho said it "
         "too\n^\n",
         "0",
         "Quote one, said by someone\r\nwho said it\r\n^\r\nQuote two, said by "
         "another\r\nwho said it too\r\n^\r\n",
         "2",
         "no line is a quote separator and the lines end in LF alone; convert the library "
         "with: " +
             kConvertLineEnds},
        {"a\r\nb\r\n", "0", "a\r\nb\r\n^\r\n", "1",
         "no line is a quote separator (a line holding exactly ^): the library has no quotes"},
        {"caf\xc3\xa9 \xe2\x80\x94 ok\r\n^\r\n", "1", "caf\x82 \xc4\xc4 ok\r\n^\r\n", "1",
         "the library is UTF-8 text, which callers see garbled in CP437; convert it with: " +
             kConvertUtf8},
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

// What follows the last separator is told from the count's one pass over
// the library: blank lines are harmless, text belongs to no quote, a LF
// there is told as such; and the library is opened once, as when nothing
// follows.
TEST(LibraryWarnings, TheLinesAfterTheLastSeparatorAreToldFromOnePass) {
    std::string many = "a\r\n^\r\n";
    for (int i = 0; i < 20000; ++i) many += "text\r\n";
    const std::string belongs = " to no quote; end the last quote with a line holding ^";
    const struct {
        std::string library;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a\r\n^\r\n\r\n \t\r\n", {}},
        {"a\r\n^\r\n \r\nb",
         {"2 lines after the last quote separator (from line 3) belong" + belongs}},
        {many, {"20000 lines after the last quote separator (from line 3) belong" + belongs}},
        {"a\r\n^\r\nb\nc\r\n",
         {"1 line ends in LF alone (the first is line 3), which ends no line here: each is read "
          "as one with the line after it; convert the library with: " +
          kConvertLineEnds}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countWarnings(c.library, "1"), c.warnings) << c.library.substr(0, 40);
    }
    for (const std::string library : {"a\r\n^\r\n", "a\r\n^\r\nb\r\n"}) {
        ProgramRun p;
        p.fs.files["RY-QUOTE.CFG"] = "1\r\n0\r\n";
        p.fs.files["RY-QUOTE.LIB"] = library;
        EXPECT_EQ(p.run({"/Q", "/N"}), 0);
        EXPECT_EQ(p.fs.calls(test::FileOp::OpenInput), 2)
            << library;  // the counter file, the library
    }
}

// The same text as UTF-16, each character two bytes.
std::string utf16(const std::string& text, bool bigEndian) {
    std::string out;
    for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

TEST(LibraryWarnings, OtherEncodingsAndStrayLineEnds) {
    const std::string text = "a\r\n^\r\nb\r\n^\r\n";
    const std::string convert =
        " text (as Notepad's \"Unicode\" and the > of Windows PowerShell 5 write it), which is "
        "no CP437; convert it with: ";
    const auto from = [](const char* encoding) {
        return cp437Command(kHostShell, "RY-QUOTE.LIB", encoding);
    };
    const std::string sed = "convert the library with: " + kConvertLineEnds;
    const struct {
        std::string library;
        std::string count;
        std::vector<std::string> warnings;
    } cases[] = {
        // UTF-16 alone is told: its NULs and stray LFs are artefacts.
        {"\xFF\xFE" + utf16(text, false),
         "0",
         {"the library is UTF-16" + convert + from("UTF-16")}},
        {"\xFE\xFF" + utf16(text, true), "0", {"the library is UTF-16" + convert + from("UTF-16")}},
        {utf16(text, false), "0", {"the library is UTF-16LE" + convert + from("UTF-16LE")}},
        {"\xEF\xBB\xBF" + text,
         "2",
         {"the library begins with a UTF-8 byte-order mark, which callers see as three stray "
          "characters before the first quote; remove it with: " +
          byteOrderMarkCommand(kHostShell, "RY-QUOTE.LIB")}},
        // A line typed in an editor that ends lines in LF alone: its
        // separator is no line of its own.
        {"a\r\n^\r\nb\n^\nc\r\n^\r\n",
         "2",
         {"2 lines end in LF alone (the first is line 3), which ends no line here: each is read "
          "as one with the line after it; " +
          sed}},
        // A quote appended with echo: told as LF line ends, not as lines
        // after the last separator.
        {"a\r\n^\r\nb\n^\n",
         "1",
         {"2 lines end in LF alone (the first is line 3), which ends no line here: each is read "
          "as one with the line after it; " +
          sed}},
        // UTF-8 as editors write it: accented letters, dashes, box drawing.
        {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 na\xc3\xafve\r\n^\r\n",
         "1",
         {"the library is UTF-8 text, which callers see garbled in CP437; convert it with: " +
          kConvertUtf8}},
        // Nothing to tell: blank lines after the last separator, CP437 art
        // whose box-drawing pairs happen to be well-formed UTF-8.
        {"a\r\n^\r\n\r\n  \r\n\t\r\n", "1", {}},
        {"\xC4\xB4 Quotes \xC4\xBF\r\n\xCD\xB9 of the day \xCD\xBB\r\n^\r\n", "1", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countWarnings(c.library, c.count), c.warnings)
            << testing::PrintToString(c.library);
    }
}

// A library as a sysop draws it in a CP437 editor: frames, shading,
// accented letters and ANSI colour codes.
TEST(LibraryWarnings, NoneForARealisticCp437Library) {
    const std::string library =
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
        "\xBA Caf\x82 cr\x8Ame  \xBA\r\n"
        "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
        "^\r\n"
        "\x1b[1;33mGr\x81\xE1"
        "e aus M\x81nchen, Se\xA4or!\x1b[0m\r\n"
        "\xDA\xC4\xC4\xBF \xB0\xB1\xB2\xDB \xC4\xB4 \x9C 5 \xF8"
        "C\r\n"
        "\xC0\xC4\xC4\xD9\r\n"
        "^\r\n"
        "\xC4\xB4 Quote of the day \xC3\xC4\r\n"
        "\x1b[0;36m\xAE Il n'y a pas de h\x82ros \xAF\x1b[0m\r\n"
        "^\r\n";
    EXPECT_EQ(countWarnings(library, "3"), std::vector<std::string>{});
}

// The advice names the library as the board spells it.
TEST(LibraryWarnings, TheLibraryIsNamedAsTheBoardSpellsIt) {
    ProgramRun p;
    p.fs.files["ry-quote.cfg"] = "1\r\n0\r\n";
    p.fs.files["ry-quote.lib"] = "a\n^\n";
    EXPECT_EQ(p.run({"/Q"}), 0);
    EXPECT_EQ(p.fs.files["ry-quote.cfg"], "1\r\n0\r\n");
    EXPECT_EQ(p.fs.files.count("RY-QUOTE.CFG"), 0u);
    EXPECT_EQ(p.err.bytes,
              "ry-fg20: warning: ry-quote.lib: no line is a quote separator and the lines end in "
              "LF alone; convert the library with: " +
                  lineEndCommand(kHostShell, "ry-quote.lib") + "\n");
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
          "with: " +
          kConvertLineEnds}},
        {[] {
             std::string lines;  // one line of LF-separated text, too long to read
             while (lines.size() < 40000) lines += "a quote\n^\n";
             return lines;
         }(),
         5,
         {"no line is a quote separator and the lines end in LF alone; convert the library "
          "with: " +
          kConvertLineEnds}},
        {"a\r\n^ \r\n",
         62,
         {"no line is a quote separator (a line holding exactly ^): the library has no quotes",
          "1 line looks like a quote separator but is not exactly ^ (line 2); a separator "
          "holds ^ alone, with no blanks"}},
        // Saved by Notepad as "Unicode": the encoding, not its stray LFs.
        {"\xFF\xFE" + utf16("a\r\n^\r\n", false),
         62,
         {"the library is UTF-16 text (as Notepad's \"Unicode\" and the > of Windows PowerShell 5 "
          "write it), which is no CP437; convert it with: " +
          cp437Command(kHostShell, "RY-QUOTE.LIB", "UTF-16")}},
        {"a\r\n^\r\ncaf\xc3\xa9\r\n", 0, {}},  // publishing says nothing of what did not fail it
    };
    for (const auto& c : cases) {
        ProgramRun p;
        p.fs.files["RY-QUOTE.CFG"] = "1\r\n1\r\n";
        p.fs.files["RY-QUOTE.LIB"] = c.library;
        EXPECT_EQ(p.run({"/N"}), c.status) << c.library;
        EXPECT_EQ(texts(p.err.bytes), c.warnings) << c.library;
        EXPECT_EQ(p.fs.files.count("QUOTE.ASC"), c.status == 0 ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ry
