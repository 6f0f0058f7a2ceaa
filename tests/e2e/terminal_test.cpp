// The built program in a real 80 x 25 terminal (a tmux pane): the glyphs,
// colours and cursor position each screen leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/terminal_screen.h"
#include "support/expected_output.h"
#include "support/scratch.h"

namespace ry::e2e {
namespace {

namespace fs = std::filesystem;
using namespace ry::test;

std::string fg(int sgr) {
    return std::to_string(sgr);
}

// The foreground runs of a row that holds a text of `length` cells in one
// colour from column `first` on, the other cells blank in another.
std::string textRuns(int first, int length, const std::string& text, const std::string& blank) {
    std::vector<std::pair<int, std::string>> cells;
    for (int c = 1; c <= 80; ++c)
        cells.push_back({c, c >= first && c < first + length ? text : blank});
    std::string runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= cells.size(); ++i) {
        if (i < cells.size() && cells[i].second == cells[start].second) continue;
        if (!runs.empty()) runs += " ";
        runs += std::to_string(start + 1);
        if (i - 1 != start) runs.append("-").append(std::to_string(i));
        runs += ":" + cells[start].second;
        start = i;
    }
    return runs;
}

int glyphCount(std::string_view utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

void expectRows(const TerminalScreen& screen, const std::vector<std::string>& rows,
                int firstRow = 1) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = firstRow + static_cast<int>(i);
        EXPECT_EQ(padded(rows[i]), screen.row(row)) << "row " << row;
    }
}

void expectBlankFrom(const TerminalScreen& screen, int firstRow) {
    for (int row = firstRow; row <= TerminalScreen::kRows; ++row)
        EXPECT_EQ(padded(""), screen.row(row)) << "row " << row;
}

void expectBackgroundBlackNoBlink(const TerminalScreen& screen) {
    for (int row = 1; row <= TerminalScreen::kRows; ++row) {
        EXPECT_EQ("1-80:40", screen.backgrounds(row)) << "row " << row;
        EXPECT_EQ(std::string::npos, screen.foregrounds(row).find_first_of("b*")) << "row " << row;
    }
}

// ---------------------------------------------------------------------------
// Help screen and colour chart

TEST(TerminalScreens, HelpShowsElevenRowsInColourSeven) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/?"},
          std::vector<std::string>{"/?", "/N", "/H", "/R", "/C", "/TE"}}) {
        SCOPED_TRACE(arguments.size());
        Board board;
        const TerminalScreen screen = runInTerminal(board, arguments);
        EXPECT_EQ(0, screen.status);
        expectRows(screen, kHelpRows);
        expectBlankFrom(screen, 12);
        for (int row = 1; row <= TerminalScreen::kRows; ++row)
            EXPECT_EQ("1-80:37", screen.foregrounds(row)) << "row " << row;
        expectBackgroundBlackNoBlink(screen);
        EXPECT_EQ(12, screen.cursorRow);
        EXPECT_EQ(1, screen.cursorColumn);
    }
}

TEST(TerminalScreens, ChartShowsEachLabelInItsColour) {
    Board board;
    const TerminalScreen screen = runInTerminal(board, {"/S", "/T3", "/Q"});
    EXPECT_EQ(0, screen.status);
    expectRows(screen, kChartRows);
    expectBlankFrom(screen, 14);

    EXPECT_EQ("1-80:90", screen.foregrounds(1));
    EXPECT_EQ("1-80:90", screen.foregrounds(12));
    // The blanks of the tab before a label and of the zone after it take the
    // label's colour; so does the leading blank of the right-hand label.
    for (int pair = 0; pair < 7; ++pair) {
        const int row = 3 + pair;
        const std::string left = fg(kTextColours[2 * pair].terminalForeground);
        const std::string right = fg(kTextColours[2 * pair + 1].terminalForeground);
        EXPECT_EQ("1-42:" + left + " 43-50:" + right + " 51-80:37", screen.foregrounds(row))
            << "row " << row;
    }
    EXPECT_EQ("1-37:97 38-80:37", screen.foregrounds(10));
    for (int row : {2, 11, 13, 14, 25})
        EXPECT_EQ("1-80:37", screen.foregrounds(row)) << "row " << row;
    expectBackgroundBlackNoBlink(screen);
    EXPECT_EQ(14, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

// ---------------------------------------------------------------------------
// Generation

TEST(TerminalGeneration, FramesAndQuoteInTheirColours) {
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 31}, {{"/TE"}, 93}, {{"/t9"}, 94}, {{"/T7"}, 37}};
    for (const auto& [arguments, colour] : cases) {
        SCOPED_TRACE(arguments.empty() ? "default colour" : arguments[0]);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        const TerminalScreen screen = runInTerminal(board, arguments);
        EXPECT_EQ(0, screen.status);
        expectRows(screen, kScreenHeader);     // rows 1-4
        expectRows(screen, {"A1", "A2"}, 5);   //
        expectRows(screen, kScreenFooter, 7);  // rows 7-10
        expectBlankFrom(screen, 11);
        for (int row : {1, 2, 3, 8, 9, 10})
            EXPECT_EQ("1-80:90", screen.foregrounds(row)) << "row " << row;
        for (int row : {5, 6})
            EXPECT_EQ(textRuns(1, 2, fg(colour), "37"), screen.foregrounds(row)) << "row " << row;
        for (int row : {4, 7, 11, 25})
            EXPECT_EQ("1-80:37", screen.foregrounds(row)) << "row " << row;
        expectBackgroundBlackNoBlink(screen);
        EXPECT_EQ(12, screen.cursorRow);
        EXPECT_EQ(1, screen.cursorColumn);
    }
}

TEST(TerminalGeneration, SwitchesForFramesDisplayAndCentring) {
    const std::string wide(79, 'w');
    struct Case {
        std::vector<std::string> arguments;
        std::string quote;
        std::vector<std::string> rows;  // from row 1
        std::string quoteRuns;          // of the row holding the quote
        int quoteRow;
        int cursorRow;
    };
    const Case cases[] = {
        {{"/H"}, "Hello", {"Hello"}, textRuns(1, 5, "31", "37"), 1, 3},
        {{"/N"}, "Hello", {}, "1-80:37", 1, 2},
        {{"/N", "/H"}, "Hello", {}, "1-80:37", 1, 2},
        {{"/C", "/H"},
         "Hello",
         {std::string(37, ' ') + "Hello"},
         textRuns(38, 5, "31", "37"),
         1,
         3},
        {{"/C", "/H"}, "", {""}, "1-80:37", 1, 3},
        // Too long to be centred: echoed from column 1, and the run completes.
        {{"/C", "/H"}, wide, {wide}, textRuns(1, 79, "31", "37"), 1, 3},
        {{"/C"}, "Hello", {}, textRuns(38, 5, "31", "37"), 5, 11},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace + "quote of " + std::to_string(c.quote.size()));
        Board board;
        board.lay(c.quote + "\r\n^\r\n", "1\r\n1\r\n");
        const TerminalScreen screen = runInTerminal(board, c.arguments);
        EXPECT_EQ(0, screen.status);
        if (c.quoteRow == 1) {
            expectRows(screen, c.rows);
            expectBlankFrom(screen, 1 + static_cast<int>(c.rows.size()));
        } else {
            expectRows(screen, kScreenHeader);
            EXPECT_EQ(padded(std::string(37, ' ') + "Hello"), screen.row(5));
            expectRows(screen, kScreenFooter, 6);
        }
        EXPECT_EQ(c.quoteRuns, screen.foregrounds(c.quoteRow));
        EXPECT_EQ(c.cursorRow, screen.cursorRow);
        EXPECT_EQ(1, screen.cursorColumn);
        EXPECT_EQ("2\r\n1\r\n", board.read(kCounterFile));
    }
}

TEST(TerminalGeneration, FullRowsLeaveNoEmptyRow) {
    const std::string full(80, 'f');
    Board board;
    board.lay(full + "\r\nnext\r\n" + full + "x\r\nlast\r\n^\r\n", "1\r\n1\r\n");
    const TerminalScreen screen = runInTerminal(board, {"/H"});
    EXPECT_EQ(0, screen.status);
    // 80 characters fill a row and the line end adds no empty one; an 81st
    // goes on in column 1 of the next row.
    expectRows(screen, {full, "next", full, "x", "last"});
    expectBlankFrom(screen, 6);
    EXPECT_EQ(7, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

TEST(TerminalGeneration, AnEscapeInAQuoteIsAGlyphAndDisturbsNothing) {
    Board board;
    const std::string lines[] = {
        "A\x1b[2J\x1b[31mB\x1b[H",   // ESC drives nothing: it is the glyph ←
        "\x01\x02\x7f\xb0\xdb\x1b",  // control and high bytes show their glyphs
        "A\tB",                      // TAB: blanks up to column 9
        "A\aB",                      // BEL: a beep, nothing shown
        "A\034\034B",                // 28: the cursor one column right
    };
    std::string library;
    for (const std::string& line : lines) library += line + "\r\n";
    board.lay(library + "^\r\n", "1\r\n1\r\n");
    const TerminalScreen screen = runInTerminal(board, {});
    EXPECT_EQ(0, screen.status);
    expectRows(screen, kScreenHeader);
    expectRows(screen, {"A←[2J←[31mB←[H", "☺☻⌂░█←", "A       B", "AB", "A  B"}, 5);
    expectRows(screen, kScreenFooter, 10);
    EXPECT_EQ(textRuns(1, 14, "31", "37"), screen.foregrounds(5));
    EXPECT_EQ("1-80:90", screen.foregrounds(1));
    EXPECT_EQ("1-80:90", screen.foregrounds(13));
    expectBackgroundBlackNoBlink(screen);
    EXPECT_EQ(15, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

TEST(TerminalGeneration, ControlBytesInAQuoteMoveTheCursorOrClear) {
    Board board;
    const std::string lines[] = {
        "X",
        "A\fB",        // 12 clears the screen in the quote's colour; B in row 1
        "C\vD",        // 11: row 1, column 1; D over B
        "E\035\035F",  // 29 twice: left, then from column 1 to column 80 of the row above
        "G\036H",      // 30: one row up
        "I\037J",      // 31: one row down
        "K\t\tL",      // two tab stops: L in column 17
    };
    std::string library;
    for (const std::string& line : lines) library += line + "\r\n";
    board.lay(library + "^\r\n", "1\r\n1\r\n");
    const TerminalScreen screen = runInTerminal(board, {"/H"});
    EXPECT_EQ(0, screen.status);
    expectRows(screen, {std::string("DH").append(77, ' ') + "F", "I", " J",
                        std::string("K").append(15, ' ') + "L"});
    expectBlankFrom(screen, 5);
    for (int row = 1; row <= TerminalScreen::kRows; ++row)
        EXPECT_EQ("1-80:31", screen.foregrounds(row)) << "row " << row;
    EXPECT_EQ(6, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

// "L01" ... "L25".
std::string lineName(int i) {
    std::string name = i < 10 ? "L0" : "L";
    return name.append(std::to_string(i));
}

TEST(TerminalGeneration, TheTextAreaScrollsAtRowTwentyFour) {
    std::string library;
    for (int i = 1; i <= 25; ++i) library.append(lineName(i)).append("\r\n");
    Board board;
    board.lay(library + "^\r\n", "1\r\n1\r\n");
    const TerminalScreen screen = runInTerminal(board, {"/H"});
    EXPECT_EQ(0, screen.status);
    // 25 lines and the final line end: three scrolls.
    std::vector<std::string> rows;
    for (int i = 4; i <= 25; ++i) rows.push_back(lineName(i));
    expectRows(screen, rows);
    expectBlankFrom(screen, 23);
    EXPECT_EQ(24, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

// ---------------------------------------------------------------------------
// Counting and the error report

TEST(TerminalScreens, CountShowsTheNumberFromColumnTwentyNine) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/Q"}, std::vector<std::string>{"/Q", "/N"}}) {
        SCOPED_TRACE(arguments.size());
        Board board;
        board.lay(kThreeQuotes, "2\r\n3\r\n");
        const TerminalScreen screen = runInTerminal(board, arguments);
        EXPECT_EQ(0, screen.status);
        expectRows(screen, {countRows(3)[1]});
        expectBlankFrom(screen, 2);
        EXPECT_EQ("3", screen.at(1, 30).glyph);
        EXPECT_EQ("1-80:37", screen.foregrounds(1));
        expectBackgroundBlackNoBlink(screen);
        EXPECT_EQ(3, screen.cursorRow);
        EXPECT_EQ(1, screen.cursorColumn);
    }
}

TEST(TerminalScreens, ErrorReportOnAClearedScreen) {
    struct Case {
        std::string name;
        std::string library;
        std::string counter;  // empty: no counter file
        std::vector<std::string> arguments;
        int code;
        std::string clearColour;  // the colour in force at the failure
    };
    const Case cases[] = {
        // The screen header has set colour 8 when the counter file is missed.
        {"counter file missing", kThreeQuotes, "", {}, 53, "90"},
        {"counter file missing, no frames", kThreeQuotes, "", {"/H"}, 53, "37"},
        // The quote's first line was shown in colour 4 when the library ends.
        {"library ends inside the quote", "A\r\n^\r\nB\r\n", "2\r\n2\r\n", {}, 62, "31"},
        {"counter file empty, counting", kThreeQuotes, " ", {"/Q"}, 62, "37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.write(kLibraryFile, c.library);
        if (!c.counter.empty()) board.write(kCounterFile, c.counter);
        const TerminalScreen screen = runInTerminal(board, c.arguments);
        EXPECT_EQ(c.code, screen.status);

        const std::vector<std::string> rows = errorReportRows(c.code);
        expectRows(screen, rows);
        expectBlankFrom(screen, 19);
        EXPECT_EQ("1-80:90", screen.foregrounds(1));
        EXPECT_EQ(textRuns(1, 11, "97", c.clearColour), screen.foregrounds(2));
        EXPECT_EQ("1-80:90", screen.foregrounds(3));
        for (int row = 4; row <= 18; ++row) {
            const int length = glyphCount(rows[static_cast<std::size_t>(row - 1)]);
            EXPECT_EQ(textRuns(1, length, "90", c.clearColour), screen.foregrounds(row))
                << "row " << row;
        }
        for (int row = 19; row <= 25; ++row)
            EXPECT_EQ("1-80:" + c.clearColour, screen.foregrounds(row)) << "row " << row;
        expectBackgroundBlackNoBlink(screen);
        EXPECT_EQ(19, screen.cursorRow);
        EXPECT_EQ(1, screen.cursorColumn);
    }
}

// ---------------------------------------------------------------------------
// The ANSI bulletin on an ANSI terminal

// The console colour an ANSI viewer shows for a cell: bold makes bright,
// 30 is black, the reset state is light grey.
std::string viewerColour(const Cell& cell) {
    int base = 7;
    switch (cell.foreground) {
        case 30:
            base = 0;
            break;
        case 31:
            base = 4;
            break;
        case 32:
            base = 2;
            break;
        case 33:
            base = 6;
            break;
        case 34:
            base = 1;
            break;
        case 35:
            base = 5;
            break;
        case 36:
            base = 3;
            break;
        case 37:
        case 39:
            base = 7;
            break;
        default:
            base = 100 + cell.foreground;
            break;
    }
    return std::to_string(cell.bold ? base + 8 : base);
}

TEST(TerminalAnsiBulletin, DrawsTheFramesAroundTheQuote) {
    Board board;
    board.lay("Hello\r\n^\r\n", "1\r\n1\r\n");
    ASSERT_EQ(0, board.run({"/N"}).status);
    // The bulletin is CP437; the terminal takes UTF-8.
    const TerminalScreen screen = showInTerminal(board, "iconv -f CP437 -t UTF-8 " + kAnsiFile);
    EXPECT_EQ(0, screen.status);

    expectRows(screen, kAnsiHeaderPicture);
    expectRows(screen, {"", "", "Hello", ""}, 4);
    expectRows(screen, kAnsiFooterPicture, 8);
    expectBlankFrom(screen, 11);

    // Row 4 holds the header's last line, a blank in colour 4; row 7 the
    // footer's first, empty.
    const std::vector<std::string> header = {kAnsiHeaderColours[0], kAnsiHeaderColours[1],
                                             kAnsiHeaderColours[2], "1:4 2-80:7"};
    const std::vector<std::string> footer = {"1-80:7", kAnsiFooterColours[0], kAnsiFooterColours[1],
                                             kAnsiFooterColours[2]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(header[static_cast<std::size_t>(i)], screen.runs(1 + i, viewerColour))
            << "header row " << i + 1;
        EXPECT_EQ(footer[static_cast<std::size_t>(i)], screen.runs(7 + i, viewerColour))
            << "footer row " << i + 1;
    }
    EXPECT_EQ("1-5:4 6-80:7", screen.runs(6, viewerColour));
    EXPECT_EQ(11, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

}  // namespace
}  // namespace ry::e2e
