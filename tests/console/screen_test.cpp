// The screen model's character rules, exercised through the print engine as
// the program uses them.

#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/print.h"
#include "support/console_fixture.h"
#include "support/error_of.h"

namespace ry {
namespace {

using test::errorOf;
using test::ScreenConsole;

// A filled row leaves the line end still to come. The 80 characters fill row 1 and the cursor
// waits at column 81; the line end then uses up that pending wrap and moves to row 2, not to row
// 3. So "next" lands on row 2 and its own line end leaves the cursor on row 3.
TEST(Screen, AFullRowThenALineEndLeavesNoEmptyRow) {
    ScreenConsole c;
    printText(c.console, std::string(80, 'x'), PrintEnd::NewLine);
    printText(c.console, "next", PrintEnd::NewLine);
    EXPECT_EQ(c.row(1), std::string(80, 'x'));
    EXPECT_EQ(c.row(2), "next");
    EXPECT_EQ(c.screen().row(), 3);
}

// The wrap happens when the 81st character is written: "y" goes to row 2, column 1, and the cursor
// moves on to column 2.
TEST(Screen, EightyOneCharactersWrapTheLastOne) {
    ScreenConsole c;
    printText(c.console, std::string(80, 'x') + "y", PrintEnd::Stay);
    EXPECT_EQ(c.row(2), "y");
    EXPECT_EQ(c.screen().row(), 2);
    EXPECT_EQ(c.screen().column(), 2);
}

// Column 81 is a state of the cursor and not a cell: the row is full, and the next character
// decides whether the wrap takes place.
TEST(Screen, FullRowKeepsColumn81UntilTheNextCharacter) {
    ScreenConsole c;
    printText(c.console, std::string(80, 'x'), PrintEnd::Stay);
    EXPECT_EQ(c.screen().row(), 1);
    EXPECT_EQ(c.screen().column(), 81);
    // locateColumn on a full row stays on that row.
    c.console.locateColumn(5);
    // The move to column 5 cancels the pending wrap, so "ab" overwrites columns 5 and 6 of the
    // full row: 4 + 2 + 2 + 72 characters still make 80.
    printText(c.console, "ab", PrintEnd::Stay);
    EXPECT_EQ(c.row(1), "xxxxabxx" + std::string(72, 'x'));
}

TEST(Screen, ControlBytes) {
    struct Case {
        const char* name;
        // A std::string and not a C string, because one case holds a NUL byte. That case also
        // passes its length, as the literal alone would end at the NUL.
        std::string text;
        int row, column;
        // Expected rows are written without the blanks that fill them up to column 80.
        std::string row1, row2;
    };
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // "\x1cb" would be one escape and not byte 28 followed by "b". In the second tab case eight
    // letters put the cursor on the stop at column 9, the tab goes on to 17, and "X" leaves it at
    // 18. In the case that goes up from column 1, "b" lands on row 1, column 80, so the cursor
    // ends at 81.
    const Case cases[] = {
        {"tab to column 9", "ab\tc", 1, 10, "ab      c", ""},
        {"tab at a stop still moves", "abcdefgh\tX", 1, 18, "abcdefgh        X", ""},
        {"LF is a line end", "a\nb", 2, 2, "a", "b"},
        {"CR is a line end", "a\rb", 2, 2, "a", "b"},
        {"11 homes the cursor", "abc\n\x0bZ", 1, 2, "Zbc", ""},
        {"12 clears", "abc\n\x0cZ", 1, 2, "Z", ""},
        {"28 moves right",
         "a\x1c"
         "b",
         1, 4, "a b", ""},
        {"29 moves left",
         "ab\x1d"
         "c",
         1, 3, "ac", ""},
        {"29 from column 1 goes up",
         "a\n\x1d"
         "b",
         1, 81, "a" + std::string(78, ' ') + "b", ""},
        {"30 moves up",
         "a\nb\x1e"
         "c",
         1, 3, "ac", "b"},
        {"31 moves down",
         "a\x1f"
         "b",
         2, 3, "a", " b"},
        {"ESC shows its glyph", "\x1b[31m", 1, 6, "\x1b[31m", ""},
        {"NUL and others show glyphs", std::string("\x00\x01\x1a", 3), 1, 4,
         std::string("\x00\x01\x1a", 3), ""},
    };
    for (const Case& k : cases) {
        ScreenConsole c;
        printText(c.console, k.text, PrintEnd::Stay);
        EXPECT_EQ(c.screen().row(), k.row) << k.name;
        EXPECT_EQ(c.screen().column(), k.column) << k.name;
        EXPECT_EQ(c.row(1), k.row1) << k.name;
        EXPECT_EQ(c.row(2), k.row2) << k.name;
    }
}

TEST(Screen, BellIsCountedNotShown) {
    ScreenConsole c;
    printText(c.console,
              "a\x07"
              "b",
              PrintEnd::Stay);
    EXPECT_EQ(c.row(1), "ab");
    // The beep leaves no cell behind, but it must still reach the output.
    EXPECT_NE(c.sink.bytes.find('\a'), std::string::npos);
}

TEST(Screen, CursorMovesStopAtTheTextAreaEdges) {
    ScreenConsole c;
    printText(c.console, "\x1e\x1d", PrintEnd::Stay);  // up and left on row 1, column 1
    EXPECT_EQ(c.screen().row(), 1);
    EXPECT_EQ(c.screen().column(), 1);
    // Thirty moves from row 1 would end on row 31; row 24 is the last one they can reach.
    for (int i = 0; i < 30; ++i) printText(c.console, "\x1f", PrintEnd::Stay);
    EXPECT_EQ(c.screen().row(), 24);
    c.console.locateColumn(80);
    printText(c.console, "\x1c", PrintEnd::Stay);  // right from column 80 on row 24
    EXPECT_EQ(c.screen().row(), 24);
    EXPECT_EQ(c.screen().column(), 80);
}

TEST(Screen, ScrollingMovesRowsOneTo24AndKeepsRow25) {
    ScreenConsole c;
    for (int r = 1; r <= 24; ++r)
        printText(c.console, "row" + std::to_string(r), PrintEnd::NewLine);
    // The line end after "row24" finds the cursor on row 24 and scrolls once, so "row1" is gone
    // and row 24 is blank.
    EXPECT_EQ(c.row(1), "row2");
    EXPECT_EQ(c.row(23), "row24");
    EXPECT_EQ(c.row(24), "");
    EXPECT_EQ(c.row(25), "");
    EXPECT_EQ(c.screen().row(), 24);
    c.console.setColour(4, 1);
    printText(c.console, "", PrintEnd::NewLine);
    EXPECT_EQ(c.row(1), "row3");
    EXPECT_EQ(c.screen().cell(24, 1).attribute, 0x14);  // blank row in the current colour
    EXPECT_EQ(c.screen().cell(25, 1).attribute, 0x07);
}

TEST(Screen, AttributeFormula) {
    // The attribute is the foreground's low four bits, the background's low three bits times 16,
    // and 0x80 for a foreground of 16 or more. Background 9 therefore counts as 1, giving 0x14
    // with foreground 4, and foreground 20 gives 0x80 + 4 = 0x84.
    const struct {
        int fg, bg;
        int attribute;
    } cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {4, 9, 0x14}, {20, 0, 0x84}, {31, 15, 0xFF}};
    for (const auto& k : cases) {
        ScreenConsole c;
        c.console.setColour(k.fg, k.bg);
        printText(c.console, "x", PrintEnd::Stay);
        EXPECT_EQ(c.screen().cell(1, 1).attribute, k.attribute) << k.fg << " on " << k.bg;
    }
}

TEST(Screen, ClearUsesTheCurrentColourAndHomesTheCursor) {
    ScreenConsole c;
    printText(c.console, "abc", PrintEnd::NewLine);
    c.console.setColour(2, 3);
    c.console.clearScreen();
    EXPECT_EQ(c.row(1), "");
    // Clearing reaches row 25 too, which scrolling leaves alone; colour 2 on 3 is 3 * 16 + 2 =
    // 0x32.
    EXPECT_EQ(c.screen().cell(25, 80).attribute, 0x32);
    EXPECT_EQ(c.screen().row(), 1);
    EXPECT_EQ(c.screen().column(), 1);
}

TEST(Console, OutOfRangeValuesRaise5AndChangeNothing) {
    ScreenConsole c;
    c.console.setColour(3, 1);
    // Pairs with one valid half, such as 7 on 16, show that both values are checked before either
    // is stored.
    const struct { int fg, bg; } badColours[] = {{32, 0}, {-1, 0}, {7, 16}, {7, -2}, {256, 0}};
    for (const auto& k : badColours) {
        EXPECT_EQ(errorOf([&] { c.console.setColour(k.fg, k.bg); }), 5) << k.fg << " on " << k.bg;
    }
    EXPECT_EQ(c.screen().foreground(), 3);
    c.console.setColour(15);  // the background stays
    EXPECT_EQ(c.screen().background(), 1);
    // The highest accepted pair; it must raise nothing.
    c.console.setColour(31, 15);

    // Column 81 is refused here although the cursor itself can stand there after a full row.
    for (int column : {0, 81, -1}) {
        EXPECT_EQ(errorOf([&] { c.console.locateColumn(column); }), 5) << column;
    }
    EXPECT_EQ(c.screen().column(), 1);
}

}  // namespace
}  // namespace ry
