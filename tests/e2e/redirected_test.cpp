// The built program on scratch boards with its standard output redirected:
// the exact bytes of that stream, of both bulletins and of the counter file,
// the exit status, and what a failed run leaves on the board.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/scratch.h"

namespace ry::e2e {
namespace {

namespace fs = std::filesystem;
using namespace ry::test;
using Lines = std::vector<std::string>;

// Kept in the order in which the board lists its files, since the two are compared as whole
// vectors. Equality also shows that no temporary file stayed behind.
const std::vector<std::string> kAllFour = {kAnsiFile, kPlainFile, kCounterFile, kLibraryFile};

// Ends each line with CR LF, the last one too: {"A1", "A2"} gives "A1\r\nA2\r\n", and no lines
// give no bytes.
std::string joined(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The ANSI bulletin's form of quote lines: each in the colour's sequence and
// a reset.
std::string coloured(const Lines& lines, std::string_view sgrText = "[31m") {
    // {"B1"} becomes ESC, "[31m", "B1", ESC, "[0m", CR LF. An empty line still gets both
    // sequences, and a LF inside a line stays a bare LF here, unlike on the stream. The colour is
    // passed without its ESC.
    std::string bytes;
    for (const std::string& line : lines)
        bytes.append("\x1b").append(sgrText).append(line).append("\x1b[0m\r\n");
    return bytes;
}

// The three parts follow each other without a byte between them, so a quote without lines leaves
// the two frames alone.
std::string plainBulletin(const Lines& lines) {
    return crlfLines(kPlainHeader) + joined(lines) + crlfLines(kPlainFooter);
}

// The colour passed reaches the quote lines only; the frames bring their own sequences.
std::string ansiBulletin(const Lines& lines, std::string_view sgrText = "[31m") {
    return crlfLines(kAnsiHeader) + coloured(lines, sgrText) + crlfLines(kAnsiFooter);
}

// A quote line on the redirected stream: a LF in it becomes a line end.
std::string onStream(std::string_view line) {
    // The stream and the bulletins differ here: "A\nB" goes out as "A\r\nB\r\n" on the stream,
    // while both bulletins keep the bare LF.
    std::string bytes;
    for (char c : line) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return bytes + "\r\n";
}

// The stream of a generation run with the display on and the frames: the
// screen header, the quote lines, the screen footer and the final line end.
std::string generationStream(const Lines& lines) {
    // The last CR LF is no part of the footer but the line end of the run itself. It is there with
    // /N and /H too, where it can be all that the stream holds.
    std::string bytes = crlfLines(kScreenHeader);
    for (const std::string& line : lines) bytes += onStream(line);
    return bytes + crlfLines(kScreenFooter) + "\r\n";
}

// Counting has no switch that hides its screen, so these bytes are expected with /N and /H as
// well.
std::string countStream(int count) {
    return crlfLines(countRows(count));
}

std::string reportStream(int code) {
    return crlfLines(errorReportRows(code));
}

// ---------------------------------------------------------------------------
// Generation in turn

struct TurnCase {
    std::string counter;
    // The lines of the quote without frames or colour; the helpers above build the stream and both
    // bulletins from this one list.
    Lines published;
    // What the next run will read, always in the written form: one number to a line, CR LF behind
    // each.
    std::string counterAfter;
};

TEST(Generation, PublishesTheQuoteTheCounterNamesAndMovesItOn) {
    // A number above the count becomes 1 before the quote is looked up, and the number used plus 1
    // is written back. So 3 of 3 publishes C1 and writes 4, and only the next run turns 4 into 1
    // and writes 2. A number below 1 also publishes the first quote but is counted on from itself:
    // -3 becomes -2. "12abc" reads as 12, wraps and writes 2, whereas "abc" reads as 0 and writes
    // 1.
    const TurnCase cases[] = {
        {"1\r\n3\r\n", {"A1", "A2"}, "2\r\n3\r\n"},
        {"2\r\n3\r\n", {"B1"}, "3\r\n3\r\n"},
        {"3\r\n3\r\n", {"C1"}, "4\r\n3\r\n"},
        {"4\r\n3\r\n", {"A1", "A2"}, "2\r\n3\r\n"},  // past the last: wraps
        {"0\r\n3\r\n", {"A1", "A2"}, "1\r\n3\r\n"},  // 0 publishes quote 1 and does not wrap
        {"-3\r\n3\r\n", {"A1", "A2"}, "-2\r\n3\r\n"},
        {"2.5\r\n3\r\n", {"C1"}, "3.5\r\n3\r\n"},    // skips while 1 < 2.5 and 2 < 2.5
        {"2\r\n0\r\n", {"A1", "A2"}, "2\r\n0\r\n"},  // a count of 0 wraps every number
        // How the two values may be written.
        {"2,3", {"B1"}, "3\r\n3\r\n"},
        {"2 3\r\n", {"B1"}, "3\r\n3\r\n"},
        {"  2 \r\n 3\r\n", {"B1"}, "3\r\n3\r\n"},
        {"\r\n2\r\n3\r\n", {"A1", "A2"}, "1\r\n2\r\n"},  // empty line: 0, then 2
        {"abc\r\n3\r\n", {"A1", "A2"}, "1\r\n3\r\n"},
        {"12abc\r\n3\r\n", {"A1", "A2"}, "2\r\n3\r\n"},
        {"+2\r\n3E0\r\n", {"B1"}, "3\r\n3\r\n"},
        {"2\r\n3\r\nwhatever follows\r\n", {"B1"}, "3\r\n3\r\n"},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE("counter file: " + c.counter);
        Board board;
        // No bulletin is laid, so the two found after the run were made by it.
        board.lay(kThreeQuotes, c.counter);
        const Outcome run = board.run({});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(generationStream(c.published), run.out);
        EXPECT_EQ(plainBulletin(c.published), board.read(kPlainFile));
        EXPECT_EQ(ansiBulletin(c.published), board.read(kAnsiFile));
        EXPECT_EQ(c.counterAfter, board.read(kCounterFile));
        EXPECT_EQ(kAllFour, board.list());
    }
}

TEST(Generation, SuccessiveRunsGoRoundTheLibraryAfterACount) {
    Board board;
    // Both numbers are wrong for three quotes. Counting corrects the second to 3 and keeps the 40,
    // which the first publication then finds beyond the count and takes as 1.
    board.lay(kThreeQuotes, "40\r\n7\r\n");
    ASSERT_EQ(0, board.run({"/Q"}).status);
    EXPECT_EQ("40\r\n3\r\n", board.read(kCounterFile));
    const Lines expected[] = {{"A1", "A2"}, {"B1"}, {"C1"}, {"A1", "A2"}};
    // The counter after each run. The 4 after the third run is past the count of 3, so the fourth
    // run starts again with quote 1 and writes 2.
    const std::string counters[] = {"2\r\n3\r\n", "3\r\n3\r\n", "4\r\n3\r\n", "2\r\n3\r\n"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        // Fatal, because each round starts from the counter its predecessor wrote. /H leaves the
        // frames out, so the plain bulletin is just the quote's lines.
        ASSERT_EQ(0, board.run({"/N", "/H"}).status);
        EXPECT_EQ(joined(expected[i]), board.read(kPlainFile));
        EXPECT_EQ(counters[i], board.read(kCounterFile));
    }
}

struct LibraryCase {
    std::string name;
    // The raw bytes of the library. Where they hold NUL bytes the string is built with an explicit
    // length, as a plain literal would end at the first NUL.
    std::string library;
    std::string counter;
    Lines published;
};

// What a line is: CR LF or CR ends it, a LF alone is text, NUL vanishes, and
// only a line of exactly "^" separates quotes.
TEST(Generation, CopiesTheQuoteLinesAsTheLibraryHoldsThem) {
    // In "A\r\rB" the first CR ends "A" and the second ends an empty line. In "A\r\n\nB" CR LF is
    // one line end, and the second LF becomes the first byte of the next line. In the case with
    // text after the last separator, quote 3 of 2 wraps to quote 1, so that text is never reached.
    const LibraryCase cases[] = {
        {"empty lines belong to the quote",
         "Be kind.\r\n^\r\nFirst\r\n\r\nThird\r\n^\r\n^\r\n",
         "2\r\n3\r\n",
         {"First", "", "Third"}},
        {"blanks make no separator", "^ \r\n ^\r\n^^\r\n^\r\n", "1\r\n1\r\n", {"^ ", " ^", "^^"}},
        {"CR alone ends a line", "A1\rA2\r^\rB1\r^\r", "2\r\n2\r\n", {"B1"}},
        {"CR CR gives an empty line", "A\r\rB\r\n^\r\n", "1\r\n1\r\n", {"A", "", "B"}},
        {"a LF alone is text", "A\nB\r\n^\r\n", "1\r\n1\r\n", {"A\nB"}},
        {"a LF after CR LF starts the next line", "A\r\n\nB\r\n^\r\n", "1\r\n1\r\n", {"A", "\nB"}},
        {"NUL bytes vanish", std::string("A\0B\r\n\0\r\n^\0\r\n", 13), "1\r\n1\r\n", {"AB", ""}},
        {"last separator without line end", "A\r\n^\r\nB\r\n^", "2\r\n2\r\n", {"B"}},
        {"bytes pass unchanged",
         "\x1b[2J\tx\x07\xb0\xdb\x7f\r\n^\r\n",
         "1\r\n1\r\n",
         {"\x1b[2J\tx\x07\xb0\xdb\x7f"}},
        {"a long line stays one line",
         std::string(300, 'x') + "\r\n^\r\n",
         "1\r\n1\r\n",
         {std::string(300, 'x')}},
        {"text after the last separator", "A\r\n^\r\nB\r\n^\r\nnever\r\n", "3\r\n2\r\n", {"A"}},
        {"a byte 26 after the last line end", "A\r\n^\r\n\x1a", "1\r\n1\r\n", {"A"}},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.lay(c.library, c.counter);
        const Outcome run = board.run({});
        EXPECT_EQ(0, run.status);
        // The same lines are checked in three forms. Only the stream turns a LF inside a line into
        // CR LF; the bulletins must hold the library's own byte.
        EXPECT_EQ(generationStream(c.published), run.out);
        EXPECT_EQ(plainBulletin(c.published), board.read(kPlainFile));
        EXPECT_EQ(ansiBulletin(c.published), board.read(kAnsiFile));
    }
}

// ---------------------------------------------------------------------------
// Bulletin frames and layout

TEST(Frames, AnEmptyQuoteGivesTheFramesAlone) {
    Board board;
    // Quote 2 lies between two separators that follow each other directly, so it has no lines at
    // all.
    board.lay("A\r\n^\r\n^\r\n", "2\r\n2\r\n");
    const Outcome run = board.run({});
    ASSERT_EQ(0, run.status);
    EXPECT_EQ(generationStream({}), run.out);

    const std::string plain = board.read(kPlainFile);
    // Written as numbers so that the frames are also checked apart from the constants: a constant
    // changed together with the program would still fail here. The sizes also give the place where
    // header and footer meet.
    EXPECT_EQ(243u + 243u, plain.size());
    EXPECT_EQ(crlfLines(kPlainHeader), plain.substr(0, 243));
    EXPECT_EQ(crlfLines(kPlainFooter), plain.substr(243));
    // The plain bulletin must hold neither an ESC nor a byte 26; the ANSI one ends with a byte 26
    // after its last reset.
    EXPECT_EQ(std::string::npos, plain.find_first_of("\x1b\x1a"));

    const std::string ansi = board.read(kAnsiFile);
    EXPECT_EQ(883u + 659u, ansi.size());
    EXPECT_EQ(crlfLines(kAnsiHeader), ansi.substr(0, 883));
    EXPECT_EQ(crlfLines(kAnsiFooter), ansi.substr(883));
    // Nine bytes: two sequences of four bytes each and the first character of the frame.
    EXPECT_EQ(std::string("\x1b[0m\x1b[1m\xda"), ansi.substr(0, 9));
    // The last seven bytes: a reset of four, the byte 26, CR and LF.
    EXPECT_EQ(std::string("\x1b[0m\x1a\r\n"), ansi.substr(ansi.size() - 7));
}

struct LayoutCase {
    std::vector<std::string> arguments;
    // The stream and the two bulletins are given apart because the switches act on them
    // differently: /N empties the stream but not the files, /C moves the text in the files only,
    // /H takes the frames from all three.
    std::string stream;
    std::string plain;
    std::string ansi;
};

TEST(Frames, SwitchesChooseFramesDisplayAndCentring) {
    const Lines hello = {"Hello"};
    const std::string blanks(37, ' ');  // Hello (5 bytes) centred starts in column 38
    // In the ANSI bulletin the blanks of /C stand before the colour sequence, so they are not
    // coloured. /N leaves the run's last line end as the only output.
    const LayoutCase cases[] = {
        {{}, generationStream(hello), plainBulletin(hello), ansiBulletin(hello)},
        {{"/H"}, "Hello\r\n\r\n", "Hello\r\n", "\x1b[31mHello\x1b[0m\r\n"},
        {{"/N"}, "\r\n", plainBulletin(hello), ansiBulletin(hello)},
        {{"/N", "/H"}, "\r\n", "Hello\r\n", "\x1b[31mHello\x1b[0m\r\n"},
        // Placing the cursor does nothing on the stream: the echo starts at
        // its left edge.
        {{"/C", "/H"}, "Hello\r\n\r\n", blanks + "Hello\r\n", blanks + "\x1b[31mHello\x1b[0m\r\n"},
        {{"/C"},
         generationStream(hello),
         crlfLines(kPlainHeader) + blanks + "Hello\r\n" + crlfLines(kPlainFooter),
         crlfLines(kAnsiHeader) + blanks + "\x1b[31mHello\x1b[0m\r\n" + crlfLines(kAnsiFooter)},
    };
    for (const LayoutCase& c : cases) {
        std::string trace = "switches:";
        for (const std::string& a : c.arguments) trace += " " + a;
        SCOPED_TRACE(trace);
        Board board;
        board.lay("Hello\r\n^\r\n", "1\r\n1\r\n");
        const Outcome run = board.run(c.arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.stream, run.out);
        EXPECT_EQ(c.plain, board.read(kPlainFile));
        EXPECT_EQ(c.ansi, board.read(kAnsiFile));
        // Neither frames, display nor centring has a say in the counter: each run moves it from 1
        // to 2, even though the count is 1.
        EXPECT_EQ("2\r\n1\r\n", board.read(kCounterFile));
    }
}

TEST(Frames, CentringPutsALineAtFortyLessHalfItsLength) {
    // length -> first column, an exact half going to the even neighbour
    const std::pair<int, int> cases[] = {{0, 40}, {1, 40}, {2, 39}, {3, 38}, {4, 38},
                                         {5, 38}, {6, 37}, {7, 36}, {77, 2}, {78, 1},
                                         {79, 1}, {80, 1}, {82, 1}};
    // Length 5 gives 40 - 2.5 = 37.5, which rounds to the even 38; length 7 gives 36.5 and so 36.
    // Length 77 gives 1.5 and column 2, the last one with a blank before it. From 79 on the result
    // rounds to 0 or less, which is no column, and the line starts in column 1.
    for (const auto& [length, column] : cases) {
        SCOPED_TRACE("line of " + std::to_string(length) + " bytes");
        std::string line;
        // Running through the alphabet makes a lost or shifted byte visible, which a line of equal
        // letters would hide.
        for (int i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
        // Lines of 79 bytes and more cannot be centred; with the display on
        // they are echoed from column 1 and published without blanks.
        for (const bool display : {true, false}) {
            SCOPED_TRACE(display ? "display on" : "no display");
            std::vector<std::string> switches = {"/C", "/H"};
            if (!display) switches.push_back("/N");
            Board board;
            board.lay(line + "\r\n^\r\n", "1\r\n1\r\n");
            const Outcome run = board.run(switches);
            // Column 38 means 37 blanks before the text, column 1 none.
            const std::string blanks(static_cast<std::size_t>(column - 1), ' ');
            EXPECT_EQ(0, run.status);
            // The stream shows the line without the blanks, even where both bulletins have them.
            EXPECT_EQ(display ? line + "\r\n\r\n" : "\r\n", run.out);
            EXPECT_EQ(blanks + line + "\r\n", board.read(kPlainFile));
            EXPECT_EQ(blanks + "\x1b[31m" + line + "\x1b[0m\r\n", board.read(kAnsiFile));
            EXPECT_EQ("2\r\n1\r\n", board.read(kCounterFile));
        }
    }
}

TEST(Frames, TheTextColourSwitchChoosesTheAnsiColour) {
    std::vector<std::pair<std::vector<std::string>, std::string>> cases;
    // Two cases for each colour, one with a capital and one with a small letter. tolower leaves a
    // digit as it is, so for digits the second case differs in the small t alone.
    for (const TextColour& colour : kTextColours) {
        cases.push_back({{std::string("/T") + colour.switchChar}, std::string(colour.sgrText)});
        const char lower = static_cast<char>(std::tolower(colour.switchChar));
        cases.push_back({{std::string("/t") + lower}, std::string(colour.sgrText)});
    }
    // The character right after the first /T decides. "/T10" takes the 1, "C:/TEMP" takes the E,
    // and "/T" with a separate "3" becomes "/T 3", where a blank follows and the default colour
    // stays.
    const std::vector<std::pair<std::vector<std::string>, std::string>> special = {
        {{"/T10"}, "[34m"},        // only the first character after /T counts
        {{"/T5", "/T9"}, "[35m"},  // only the first /T counts
        {{"C:/TEMP"}, "[1;33m"},   // a switch inside a path
        {{"/T0"}, "[31m"},         // no such colour: the default stays
        {{"/TG"}, "[31m"},         //
        {{"/T", "3"}, "[31m"},     // the arguments are joined by a blank
        {{"/T"}, "[31m"},          // /T at the very end
        {{"/X", "/T"}, "[31m"},    //
    };
    cases.insert(cases.end(), special.begin(), special.end());
    for (const auto& [arguments, sgr] : cases) {
        std::string trace = "switches:";
        for (const std::string& a : arguments) trace += " " + a;
        SCOPED_TRACE(trace);
        Board board;
        board.lay("Hi\r\n^\r\n", "1\r\n1\r\n");
        std::vector<std::string> all = arguments;
        // Without the frames the ANSI bulletin is the one coloured line, so the whole file can be
        // compared. Placed last, it cannot come before the colour switch under test.
        all.push_back("/H");
        const Outcome run = board.run(all);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Hi\r\n\r\n", run.out);  // no colour on the stream
        EXPECT_EQ("\x1b" + sgr + "Hi\x1b[0m\r\n", board.read(kAnsiFile));
        EXPECT_EQ("Hi\r\n", board.read(kPlainFile));
    }
}

// ---------------------------------------------------------------------------
// Random pick

TEST(RandomPick, ACountOfOneAlwaysPublishesQuoteOneAndKeepsTheCounter) {
    Board board;
    // The counter stands at 3 although only one quote is counted. A random run neither uses that
    // number nor moves it on, so it must still be 3 after each round.
    board.lay(kThreeQuotes, "3\r\n1\r\n");
    for (int i = 0; i < 5; ++i) {
        const Outcome run = board.run({"/R", "/N", "/H"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("A1\r\nA2\r\n", board.read(kPlainFile));
        EXPECT_EQ("3\r\n1\r\n", board.read(kCounterFile));
    }
}

TEST(RandomPick, PublishesOneOfTheCountedQuotes) {
    Board board;
    board.lay(kThreeQuotes, "1\r\n3\r\n");
    const std::set<std::string> quotes = {"A1\r\nA2\r\n", "B1\r\n", "C1\r\n"};
    // Checks only that each pick is one of the three whole quotes, not how often each comes, so
    // the test cannot fail by chance.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(0, board.run({"/R", "/N", "/H"}).status);
        EXPECT_TRUE(quotes.count(board.read(kPlainFile))) << board.read(kPlainFile);
        EXPECT_EQ("1\r\n3\r\n", board.read(kCounterFile));
    }
}

TEST(RandomPick, WritesTheValuesReadBackInWriteForm) {
    // The random run writes back what it read, which shows how numbers are read and written. Seven
    // significant digits are kept: 9999999 stays, 10000000 needs eight and becomes 1E+07,
    // 1234567.5 is rounded to 1234568. A D marks an exponent as an E does, so 1D2 is 100, and a
    // fraction below 1 has no leading zero.
    const std::pair<std::string, std::string> cases[] = {
        {"10000000\r\n1\r\n", "1E+07\r\n1\r\n"},
        {"12345678\r\n1\r\n", "1.234568E+07\r\n1\r\n"},
        {"16777216\r\n1\r\n", "1.677722E+07\r\n1\r\n"},
        {"9999999\r\n1\r\n", "9999999\r\n1\r\n"},
        {" 2.5 , 1", "2.5\r\n1\r\n"},
        {".5\r\n1\r\n", ".5\r\n1\r\n"},
        {"1D2\r\n1\r\n", "100\r\n1\r\n"},
        {"5d-1\r\n1\r\n", ".5\r\n1\r\n"},
        {".00000001\r\n1\r\n", "1E-08\r\n1\r\n"},
        {"1234567.5\r\n1\r\n", "1234568\r\n1\r\n"},  // seven digits, rounded
        {"-3\r\n1\r\n", "-3\r\n1\r\n"},
        {"-0\r\n1\r\n", "0\r\n1\r\n"},
        {"5\r\n0\r\n", "5\r\n0\r\n"},  // a count of 0 picks quote 1
    };
    for (const auto& [counter, written] : cases) {
        SCOPED_TRACE("counter file: " + counter);
        Board board;
        board.lay(kThreeQuotes, counter);
        EXPECT_EQ(0, board.run({"/R", "/N", "/H"}).status);
        // The counts are 0 or 1 in all cases, so the random pick has just one outcome and the
        // bulletin can be checked exactly.
        EXPECT_EQ("A1\r\nA2\r\n", board.read(kPlainFile));
        EXPECT_EQ(written, board.read(kCounterFile));
    }
}

// ---------------------------------------------------------------------------
// Counting

TEST(Counting, CountsTheSeparatorLinesAndKeepsCurrentQuote) {
    // A separator is a line of exactly "^", so blanks around it or a second "^" make it text. In
    // the first case with a byte 26, reading stops right after the second "^", which still counts
    // as a last line without its end; the two behind it are not seen.
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {kThreeQuotes, 3},
        {"A\r\n^\r\nB\r\n^", 2},              // the last separator needs no line end
        {"A\r\n^\r\nafter the last\r\n", 1},  // text after the last separator
        {"A\n^\nB\n^\n", 0},                  // LF line ends: one single line
        {"^ \r\n ^\r\n^^\r\n", 0},            // no separators
        {"^\r^\r", 2},                        // CR line ends
        {"^\r\n^\x1a\r\n^\r\n^\r\n", 2},      // nothing after a byte 26 is read
        {"^\r\n^\r\n\x1a", 2},                //
        {std::string("^\0\r\n", 4), 1},       // NUL vanishes
        {"A\r\n\n^\r\n", 0},                  // LF after CR LF is text of the next line
        {"A\r\r^\r\n", 1},                    // an empty line between
    };
    for (const auto& [library, count] : cases) {
        SCOPED_TRACE("library: " + library);
        Board board;
        // 99 fits none of the libraries, so the right count can only come from the run. The 7 has
        // to survive, even beside a count of 0.
        board.lay(library, "7\r\n99\r\n");
        const Outcome run = board.run({"/Q"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(countStream(count), run.out);
        EXPECT_EQ("7\r\n" + std::to_string(count) + "\r\n", board.read(kCounterFile));
        // Counting publishes nothing, so the board holds the two files laid and no bulletin.
        EXPECT_EQ((std::vector<std::string>{kCounterFile, kLibraryFile}), board.list());
    }
}

TEST(Counting, ReadsOnlyTheFirstValueOfTheCounterFile) {
    // The second value is about to be replaced by the count, so it is not read and may be missing:
    // "1\r\n" is enough here but fails a publication with error 62. In "5\n12\n" and "5\t12" the
    // first value takes in both numbers and becomes 512.
    const std::pair<std::string, std::string> cases[] = {
        {"5\r\n12\r\n", "5\r\n3\r\n"},
        {"40\r\n7\r\n", "40\r\n3\r\n"},  // kept even when beyond the count
        {"5\n12\n", "512\r\n3\r\n"},     // LF is no line end
        {"5\t12\r\n", "512\r\n3\r\n"},   // nor is a TAB a separator
        {"1\r\n", "1\r\n3\r\n"},         // one value is enough
        {"2.5", "2.5\r\n3\r\n"},
        {"abc\r\n", "0\r\n3\r\n"},
    };
    for (const auto& [counter, written] : cases) {
        SCOPED_TRACE("counter file: " + counter);
        Board board;
        board.lay(kThreeQuotes, counter);
        const Outcome run = board.run({"/Q"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(countStream(3), run.out);
        EXPECT_EQ(written, board.read(kCounterFile));
    }
}

// ---------------------------------------------------------------------------
// Help screen and colour chart

TEST(InformationScreens, HelpAndChartAreTheirExactRowsAndTouchNoFile) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/?"}, crlfLines(kHelpRows)},
        {{"/S"}, crlfLines(kChartRows)},
    };
    for (const auto& [arguments, stream] : cases) {
        SCOPED_TRACE(arguments[0]);
        Board board;
        board.lay(kThreeQuotes, "2\r\n3\r\n");
        const auto before = board.snapshot();
        const Outcome run = board.run(arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(stream, run.out);
        EXPECT_EQ(before, board.snapshot());

        // An empty directory would make a run that opened the library or the counter file fail
        // with 53, so status 0 and the full screen show that neither is needed.
        Board empty;  // neither reads a file
        const Outcome bare = empty.run(arguments);
        EXPECT_EQ(0, bare.status);
        EXPECT_EQ(stream, bare.out);
        EXPECT_TRUE(empty.list().empty());
    }
}

// ---------------------------------------------------------------------------
// Switches through the real command line

TEST(Switches, TheFirstActionInTheFixedOrderRuns) {
    const std::string chart = crlfLines(kChartRows);
    const std::string help = crlfLines(kHelpRows);
    const std::string count = countStream(3);
    const std::string shown = generationStream({"B1"});
    // The order is /S, then /Q, then /?, then publication, wherever the switches stand on the
    // line. Switches are found inside other text too, as in "x/?y" and "/NOW". In "/N\r/?" the CR
    // cuts the line, so the help is not seen and a publication without display remains.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, shown},
        {{"/S", "/Q", "/?", "/T3", "/N"}, chart},  // /S wins over everything
        {{"/Q", "/S"}, chart},
        {{"/s"}, chart},
        {{"/Q", "/?"}, count},
        {{"/?", "/q"}, count},
        {{"/R", "/Q"}, count},
        {{"/N", "/H", "/Q"}, count},  // counting shows its screen with /N too
        {{"/?", "/N", "/H", "/R", "/C", "/T3"}, help},
        {{"x/?y"}, help},
        {{"/NOW"}, "\r\n"},  // /N inside a word
        {{"/n"}, "\r\n"},
        {{"\\N"}, shown},      // no switch (and -N is an option: Options)
        {{"/ N"}, shown},      //
        {{"/N\r/?"}, "\r\n"},  // the command line ends at a CR
        {{"prefix", "/?"}, help},
    };
    for (const auto& [arguments, stream] : cases) {
        std::string trace = "switches:";
        for (const std::string& a : arguments) trace += " [" + a + "]";
        SCOPED_TRACE(trace);
        Board board;
        board.lay(kThreeQuotes, "2\r\n3\r\n");
        const Outcome run = board.run(arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(stream, run.out);
        // Only the two screens that leave the files alone are held to this: counting rewrites the
        // counter file, and a publication adds the bulletins.
        if (stream == chart || stream == help) {
            EXPECT_EQ((std::vector<std::string>{kCounterFile, kLibraryFile}), board.list());
            EXPECT_EQ("2\r\n3\r\n", board.read(kCounterFile));
        }
    }
}

TEST(Switches, LowerCaseSwitchesActLikeUpperCase) {
    // "/h/n" carries two switches in one argument. All three spellings must give the same result:
    // no display and no frames.
    const std::vector<std::string> spellings[] = {{"/n", "/h"}, {"/N", "/H"}, {"/h/n"}};
    for (const auto& arguments : spellings) {
        SCOPED_TRACE(arguments[0]);
        Board board;
        board.lay(kThreeQuotes, "2\r\n3\r\n");
        const Outcome run = board.run(arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("\r\n", run.out);
        EXPECT_EQ("B1\r\n", board.read(kPlainFile));
        EXPECT_EQ("\x1b[31mB1\x1b[0m\r\n", board.read(kAnsiFile));
    }
}

// ---------------------------------------------------------------------------
// Failures: the report, the exit status, and a board left as it was

struct FailureCase {
    std::string name;
    std::function<void(const Board&)> setUp;
    std::vector<std::string> arguments;
    int code;
    // Standard output is no terminal here, so the report cannot replace what was shown before it;
    // it follows these bytes. They tell how far the run had come when it failed.
    std::string before;  // what the stream holds before the report, which cannot clear it
};

TEST(Failures, TheReportEndsTheRunAndNoFileChanges) {
    const std::string header = crlfLines(kScreenHeader);
    // The first row of the counting screen, written before a file is opened. It is taken from the
    // rows for a count of 0 and used for each failing count, so this row must not depend on the
    // number.
    const std::string wait = countRows(0)[0] + "\r\n";
    auto board = [](std::string library, std::string counter) {
        return [library, counter](const Board& s) {
            s.lay(library, counter);
            s.write(kPlainFile, "old plain bulletin\r\n");
            s.write(kAnsiFile, "old ANSI bulletin\r\n");
        };
    };
    // Unlike the set-ups of the plain kind, this one wraps another and runs it first, as the file
    // to be removed has to be there. The captures are copies because the result is called long
    // after this line.
    auto without = [](std::string name, auto setUp) {
        return [name, setUp](const Board& s) {
            setUp(s);
            fs::remove(s.dir() / name);
        };
    };
    auto directory = [](std::string name, auto setUp) {
        return [name, setUp](const Board& s) {
            setUp(s);
            fs::remove(s.dir() / name);
            fs::create_directory(s.dir() / name);
        };
    };
    // Removes the write permission of the file but not of its directory, so the refusal has to
    // come from the file's own mode.
    auto readOnly = [](std::string name, auto setUp) {
        return [name, setUp](const Board& s) {
            setUp(s);
            fs::permissions(s.dir() / name,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        };
    };
    const auto normal = board(kThreeQuotes, "2\r\n3\r\n");
    // One byte more than the longest line the program takes, 32766.
    const std::string longLine(32767, 'x');

    // The frames' header is out before the files are opened, so a missing file leaves it on the
    // stream. A quote's lines are shown as they are read, so a library that ends too early leaves
    // them too. With LF line ends the whole library is one line, shown with each LF turned into CR
    // LF. With a read-only counter file the full page is shown, and still both bulletins must keep
    // their old content.
    const FailureCase cases[] = {
        {"counter file missing", without(kCounterFile, normal), {}, 53, header},
        {"counter file missing, no frames", without(kCounterFile, normal), {"/H"}, 53, ""},
        {"counter file missing, no display", without(kCounterFile, normal), {"/N"}, 53, ""},
        {"counter file missing, counting", without(kCounterFile, normal), {"/Q"}, 53, wait},
        {"library missing", without(kLibraryFile, normal), {}, 53, header},
        {"library missing, counting", without(kLibraryFile, normal), {"/Q"}, 53, wait},
        {"library is a directory", directory(kLibraryFile, normal), {}, 75, header},
        {"counter file empty", board(kThreeQuotes, ""), {}, 62, header},
        {"counter file empty, counting", board(kThreeQuotes, ""), {"/Q"}, 62, wait},
        {"counter file blanks only", board(kThreeQuotes, "   "), {"/Q"}, 62, wait},
        {"counter file holds one value", board(kThreeQuotes, "1\r\n"), {}, 62, header},
        {"counter file with LF line ends", board(kThreeQuotes, "5\n12\n"), {}, 62, header},
        {"counter file with a TAB", board(kThreeQuotes, "5\t12\r\n"), {}, 62, header},
        {"count beyond the library", board(kThreeQuotes, "4\r\n5\r\n"), {}, 62, header},
        {"library without separators",
         board("A1\r\nA2\r\n", "1\r\n3\r\n"),
         {},
         62,
         header + "A1\r\nA2\r\n"},
        {"library with LF line ends",
         board("A\n^\nB\n^\n", "1\r\n2\r\n"),
         {},
         62,
         header + "A\r\n^\r\nB\r\n^\r\n\r\n"},
        {"library ends inside the quote",
         board("A\r\n^\r\nB\r\n", "2\r\n2\r\n"),
         {},
         62,
         header + "B\r\n"},
        {"byte 26 hides the separator",
         board("A\x1a\r\n^\r\n", "1\r\n1\r\n"),
         {},
         62,
         header + "A\r\n"},
        {"plain bulletin is a directory", directory(kPlainFile, normal), {}, 75, header},
        {"ANSI bulletin is a directory", directory(kAnsiFile, normal), {}, 75, header},
        {"counter file read-only",
         readOnly(kCounterFile, normal),
         {},
         75,
         header + "B1\r\n" + crlfLines(kScreenFooter)},
        {"counter file read-only, counting", readOnly(kCounterFile, normal), {"/Q"}, 75, wait},
        {"line too long", board(longLine + "\r\n^\r\n", "1\r\n1\r\n"), {"/H"}, 5, ""},
        {"line too long, counting", board(longLine + "\r\n^\r\n", "1\r\n1\r\n"), {"/Q"}, 5, wait},
        {"number beyond a double", board(kThreeQuotes, "1E400\r\n3\r\n"), {}, 6, header},
        {"number beyond a double, counting", board(kThreeQuotes, "1E400\r\n"), {"/Q"}, 6, wait},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board scratch;
        c.setUp(scratch);
        const auto before = scratch.snapshot();
        // The switches of the case decide what stands before the report: /H leaves the header out,
        // /N shows nothing, and /Q shows the counting row.
        const Outcome run = scratch.run(c.arguments);
        EXPECT_EQ(c.code, run.status);
        EXPECT_EQ(c.before + reportStream(c.code), run.out);
        EXPECT_EQ(before, scratch.snapshot());  // no file changed, no temporary left
    }
}

TEST(Failures, ALineOfTheLongestLengthIsNoFailure) {
    Board board;
    // The other side of the limit: with one more byte the run ends with error 5.
    const std::string line(32766, 'x');
    board.lay(line + "\r\n^\r\n", "1\r\n1\r\n");
    EXPECT_EQ(0, board.run({"/N", "/H"}).status);
    EXPECT_EQ(line + "\r\n", board.read(kPlainFile));
}

// ---------------------------------------------------------------------------
// How files are found and replaced

TEST(Files, ReplacedFilesKeepTheirPermissionBits) {
    Board board;
    board.lay(kThreeQuotes, "2\r\n3\r\n");
    board.write(kPlainFile, "old");
    board.write(kAnsiFile, "old");
    // Three different modes, each file with its own, so that a single mode given to all new files
    // would not pass.
    const std::pair<std::string, fs::perms> modes[] = {
        {kPlainFile, fs::perms::owner_read | fs::perms::owner_write},
        {kAnsiFile, fs::perms::owner_all | fs::perms::group_read},
        {kCounterFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write},
    };
    // Set after the files are written, since the run has to find existing files with these modes.
    for (const auto& [name, mode] : modes) fs::permissions(board.dir() / name, mode);

    ASSERT_EQ(0, board.run({"/N", "/H"}).status);
    // Shows that the files were really written anew; without it, unchanged files would pass the
    // check of the modes as well.
    EXPECT_EQ("B1\r\n", board.read(kPlainFile));
    EXPECT_EQ("3\r\n3\r\n", board.read(kCounterFile));
    for (const auto& [name, mode] : modes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mode, fs::status(board.dir() / name).permissions());
    }
    EXPECT_EQ(kAllFour, board.list());

    // Counting replaces the counter file by its own path through the program, so its mode is
    // checked once more. The last entry of the list above is that file.
    ASSERT_EQ(0, board.run({"/Q"}).status);
    EXPECT_EQ(modes[2].second, fs::status(board.dir() / kCounterFile).permissions());
}

TEST(Files, ALinkStaysALinkAndItsTargetGetsTheContent) {
    Board board;
    board.lay(kThreeQuotes, "2\r\n3\r\n");
    // lay wrote a regular file under this name, and a link cannot be made while it is there.
    fs::remove(board.dir() / kCounterFile);
    {
        // Each stream is a temporary that closes at the end of its statement, so the content is on
        // disk before the run reads it.
        std::ofstream(board.outside() / "counter") << "2\r\n3\r\n";
        std::ofstream(board.outside() / "plain") << "old";
    }
    fs::create_symlink(board.outside() / "counter", board.dir() / kCounterFile);
    // A relative link is resolved from the directory it lies in, not from where the test runs. One
    // link of each kind shows that both are followed.
    fs::create_symlink("../outside/plain", board.dir() / kPlainFile);

    ASSERT_EQ(0, board.run({"/N", "/H"}).status);
    // read_symlink throws on a name that is no link, so a link replaced by a regular file fails
    // here even if its content is right.
    EXPECT_EQ(board.outside() / "counter", fs::read_symlink(board.dir() / kCounterFile));
    EXPECT_EQ("../outside/plain", fs::read_symlink(board.dir() / kPlainFile));
    EXPECT_EQ("3\r\n3\r\n", board.read(kCounterFile));
    EXPECT_EQ("B1\r\n", board.read(kPlainFile));
    EXPECT_EQ(kAllFour, board.list());
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(board.outside()))
        outside.push_back(entry.path().filename().string());
    // The order of a directory iterator is not specified, so the names are sorted before the
    // comparison. Just the two targets may be there: a temporary file left beside them would show.
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ((std::vector<std::string>{"counter", "plain"}), outside);
}

TEST(Files, NamesAreFoundRegardlessOfCaseAndNewOnesAreCapitals) {
    Board board;
    board.write("ry-quote.lib", kThreeQuotes);
    board.write("Ry-Quote.Cfg", "2\r\n3\r\n");
    board.write("quote.asc", "old");

    ASSERT_EQ(0, board.run({"/N", "/H"}).status);
    // A file that exists keeps its spelling and gets the new content; only the ANSI bulletin,
    // which was not there, is created in capitals. The list is in byte order, where capitals come
    // before small letters.
    EXPECT_EQ((std::vector<std::string>{kAnsiFile, "Ry-Quote.Cfg", "quote.asc", "ry-quote.lib"}),
              board.list());
    EXPECT_EQ("B1\r\n", board.read("quote.asc"));
    EXPECT_EQ("\x1b[31mB1\x1b[0m\r\n", board.read(kAnsiFile));
    EXPECT_EQ("3\r\n3\r\n", board.read("Ry-Quote.Cfg"));

    ASSERT_EQ(0, board.run({"/Q"}).status);
    EXPECT_EQ("3\r\n3\r\n", board.read("Ry-Quote.Cfg"));
    // Still four: the count wrote into the file found and did not add a second one in capitals.
    EXPECT_EQ(4u, board.list().size());
}

TEST(Files, TheNameInCapitalsWinsOverOtherSpellings) {
    // Two libraries whose names differ only in case need a file system that tells them apart.
    // Their quotes differ, so the bulletin shows which one was read.
    Board board;
    board.write("ry-quote.lib", "lower\r\n^\r\n");
    board.write(kLibraryFile, "upper\r\n^\r\n");
    board.write(kCounterFile, "1\r\n1\r\n");
    ASSERT_EQ(0, board.run({"/N", "/H"}).status);
    EXPECT_EQ("upper\r\n", board.read(kPlainFile));
}

// The hooks of the test build of the program (a shorter wait for the board,
// an end as if killed after a replacement, a variant of the line scanner)
// are not in the installed program: it holds none of their names, and a
// run with them set publishes as any other.
TEST(Generation, TheProgramReadsNoTestHooks) {
    std::ifstream in(programPath(), std::ios::binary);
    // The extra brackets around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string program((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());
    // The three variables set below share this beginning, so one search covers them. An empty
    // program text would pass it too, which is why that is ruled out first.
    EXPECT_EQ(program.find("RY_FG20_"), std::string::npos);

    Board board;
    board.lay(kThreeQuotes, "2\r\n3\r\n");
    // env puts the three variables into the environment and then starts the program, so they reach
    // this run and not the test's own process.
    const Outcome run = runProgram(board.dir(), {}, board.work() / "out",
                                   {"/usr/bin/env", "RY_FG20_TEST_DIE_AFTER_SWAP=1",
                                    "RY_FG20_TEST_LOCK_WAIT_MS=0", "RY_FG20_SCANNER=none"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(generationStream({"B1"}), run.out);
    EXPECT_EQ("3\r\n3\r\n", board.read(kCounterFile));
    EXPECT_EQ(kAllFour, board.list());
}

}  // namespace
}  // namespace ry::e2e
