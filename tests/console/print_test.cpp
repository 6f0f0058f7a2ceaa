// The print engine on its three kinds of target: the screen, a redirected
// standard output, and an output file.

#include "console/print.h"

#include <gtest/gtest.h>

#include "channels/channels.h"
#include "support/console_fixture.h"
#include "support/error_of.h"
#include "support/fake_files.h"

namespace ry {
namespace {

using test::FakeFileSystem;
using test::ScreenConsole;
using test::StreamConsole;

// An output file on channel 1 whose bytes can be read back after closing.
struct FileTarget {
    FakeFileSystem fs;
    Channels channels{fs};
    FileTarget() { channels.openOutput("out.txt", 1); }
    PrintTarget& target() { return channels.output(1); }
    std::string bytes() {
        channels.commitAll();
        return fs.files["OUT.TXT"];
    }
};

TEST(PrintEngine, LineFitRuleOnTheScreen) {
    const struct {
        int startColumn;
        int length;
        int row, column;  // where the text begins
    } cases[] = {
        {75, 10, 2, 1},   // does not fit: starts on the next row
        {71, 10, 1, 71},  // fits exactly, ends in column 80
        {1, 100, 1, 1},   // from column 1 a long text is split by wrapping instead
        {80, 0, 1, 80},   // an empty text never ends a line
    };
    for (const auto& k : cases) {
        ScreenConsole c;
        if (k.startColumn > 1) c.console.locateColumn(k.startColumn);
        std::string line = "#";
        line.append(static_cast<std::size_t>(k.length > 0 ? k.length - 1 : 0), 'x');
        printText(c.console, line, PrintEnd::Stay);
        if (k.length == 0) continue;
        EXPECT_EQ(c.screen().cell(k.row, k.column).ch, '#')
            << "length " << k.length << " at " << k.startColumn;
    }
}

TEST(PrintEngine, NextZoneOnTheScreen) {
    const struct {
        int startColumn;
        int row, column;
    } cases[] = {{1, 1, 15}, {18, 1, 29}, {43, 1, 57}, {56, 1, 57}, {57, 2, 1}, {70, 2, 1}};
    for (const auto& k : cases) {
        ScreenConsole c;
        if (k.startColumn > 1) c.console.locateColumn(k.startColumn);
        printText(c.console, "", PrintEnd::NextZone);
        EXPECT_EQ(c.screen().row(), k.row) << "from " << k.startColumn;
        EXPECT_EQ(c.screen().column(), k.column) << "from " << k.startColumn;
    }
}

TEST(PrintEngine, NextZoneInAFileAlwaysWritesBlanks) {
    FileTarget f;
    printText(f.target(), std::string(56, 'a'), PrintEnd::NextZone);
    printText(f.target(), std::string(300, 'b'), PrintEnd::NextZone);  // far past any width
    printText(f.target(), "c", PrintEnd::NewLine);
    // From column 57 14 blanks; from column 371 (115 mod 256 after wrapping the count) 10.
    EXPECT_EQ(f.bytes(), std::string(56, 'a') + std::string(14, ' ') + std::string(300, 'b') +
                             std::string(14 - (56 + 14 + 300) % 256 % 14, ' ') + "c\r\n");
}

TEST(PrintEngine, ALongTextInAFileStaysOneLine) {
    FileTarget f;
    printText(f.target(), std::string(250, 'a'), PrintEnd::Stay);
    printText(f.target(), std::string(50, 'b'), PrintEnd::NewLine);
    EXPECT_EQ(f.bytes(), std::string(250, 'a') + std::string(50, 'b') + "\r\n");
}

TEST(PrintEngine, TabToOnScreenAndInAFile) {
    const struct {
        std::string before;
        int column;
        std::string after;  // the bytes tabTo writes, "\n" for a line end
    } cases[] = {
        {"", 31, std::string(30, ' ')},
        {"", 1, ""},
        {"", 0, ""},
        {"", -5, ""},
        {std::string(39, 'x'), 31, std::string("\n").append(30, ' ')},
        {std::string(10, 'x'), 11, ""},
        {"\x1b[31m", 6, " "},  // the escape byte does not count as a column
        {"\t", 3, "  "},       // nor does a tab in a file
    };
    for (const auto& k : cases) {
        FileTarget f;
        printText(f.target(), k.before, PrintEnd::Stay);
        tabTo(f.target(), k.column);
        std::string expected = k.before;
        for (char ch : k.after) expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(f.bytes(), expected) << "tabTo(" << k.column << ") after " << k.before.size();
    }

    ScreenConsole c;
    tabTo(c.console, 81);  // acts as tabTo(1) on the 80-column screen
    EXPECT_EQ(c.screen().column(), 1);
    tabTo(c.console, 31);
    EXPECT_EQ(c.screen().column(), 31);
    tabTo(c.console, 10);
    EXPECT_EQ(c.screen().row(), 2);
    EXPECT_EQ(c.screen().column(), 10);
}

TEST(PrintEngine, FileColumnCountsVisibleBytesModulo256) {
    FileTarget f;
    printText(f.target(), std::string(255, 'a'), PrintEnd::Stay);
    EXPECT_EQ(f.target().column(), 256);
    printText(f.target(), "b", PrintEnd::Stay);
    EXPECT_EQ(f.target().column(), 1);
    printText(f.target(), "xy\rz\n\x1a", PrintEnd::Stay);
    EXPECT_EQ(f.target().column(), 2);
}

TEST(PrintEngine, NumbersOnScreenAndInAFile) {
    ScreenConsole c;
    printNumber(c.console, 42.0f, PrintEnd::NewLine);
    printText(c.console, "Error: ", PrintEnd::Stay);
    printNumber(c.console, std::int16_t{53}, PrintEnd::NewLine);
    printText(c.console, "Number of Quotes:", PrintEnd::NextZone);
    printNumber(c.console, 12.0f, PrintEnd::NewLine);
    EXPECT_EQ(c.row(1), " 42");
    EXPECT_EQ(c.row(2), "Error:  53");
    EXPECT_EQ(c.row(3), "Number of Quotes:" + std::string(11, ' ') + " 12");

    FileTarget f;
    f.channels.writeNumber(1, 2);
    f.channels.writeNumber(1, 12);
    f.channels.writeNumber(1, 12345678);
    f.channels.writeNumber(1, -3);
    EXPECT_EQ(f.bytes(), "2\r\n12\r\n1.234568E+07\r\n-3\r\n");
}

TEST(PrintEngine, RepeatChar) {
    EXPECT_EQ(repeatChar(3, 196), "\xC4\xC4\xC4");
    EXPECT_EQ(repeatChar(2, 0x141), "AA");  // the low 8 bits
    EXPECT_EQ(repeatChar(0, "-"), "");
    EXPECT_EQ(repeatChar(4, "-x"), "----");
    for (auto bad :
         {+[] { repeatChar(-1, 65); }, +[] { repeatChar(2, ""); }, +[] { repeatChar(-1, "x"); }}) {
        EXPECT_EQ(test::errorOf(bad), 5);
    }
}

TEST(RedirectedConsole, PlainBytesWithCrLfAndNoWrap) {
    StreamConsole c;
    c.console.setColour(4);
    c.console.clearScreen();
    printText(c.console, "a\nb\rc\td\x1b", PrintEnd::NewLine);
    printText(c.console, std::string(100, 'x'), PrintEnd::NewLine);  // no wrap at 80
    printText(c.console, std::string(75, 'y'), PrintEnd::Stay);
    printText(c.console, "0123456789", PrintEnd::NewLine);  // line-fit on width 80
    printText(c.console, "Number of Quotes:", PrintEnd::NextZone);
    printNumber(c.console, 7.0f, PrintEnd::NewLine);
    c.console.locateColumn(40);
    tabTo(c.console, 5);
    printText(c.console, std::string(60, 'z'), PrintEnd::NextZone);  // from column 65: line end
    printText(c.console, "end", PrintEnd::NewLine);
    EXPECT_EQ(c.sink.bytes, "a\r\nb\r\nc\td\x1b\r\n" + std::string(100, 'x') + "\r\n" +
                                std::string(75, 'y') + "\r\n0123456789\r\n" +
                                "Number of Quotes:" + std::string(11, ' ') + " 7 \r\n" + "    " +
                                std::string(60, 'z') + "\r\nend\r\n");
}

}  // namespace
}  // namespace ry
