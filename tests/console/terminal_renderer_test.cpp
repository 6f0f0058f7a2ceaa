#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <regex>

#include "console/print.h"
#include "support/console_fixture.h"

namespace ry {
namespace {

TEST(TerminalRenderer, PcColoursBecomeSgrColours) {
    const struct {
        int attribute;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[0;37;40m"},    // light grey on black
        {0x01, "\x1b[0;34;40m"},    // PC 1 is blue
        {0x04, "\x1b[0;31;40m"},    // PC 4 is red
        {0x06, "\x1b[0;33;40m"},    // brown
        {0x08, "\x1b[0;90;40m"},    // dark grey, the bright black
        {0x0E, "\x1b[0;93;40m"},    // yellow
        {0x3C, "\x1b[0;91;46m"},    // light red on cyan
        {0x9F, "\x1b[0;5;97;44m"},  // blinking white on blue
    };
    for (const auto& k : cases) {
        EXPECT_EQ(sgrForAttribute(static_cast<std::uint8_t>(k.attribute)), k.sgr) << k.attribute;
    }
}

TEST(TerminalRenderer, ContentNeverReachesTheTerminalAsControlBytes) {
    test::ScreenConsole c;
    std::string allBytes;
    for (int b = 1; b < 256; ++b) {
        if (b != 7 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 && (b < 28 || b > 31)) {
            allBytes += static_cast<char>(b);
        }
    }
    printText(c.console, allBytes, PrintEnd::NewLine);
    printText(c.console, "\x1b[2J\x1b]0;title\x07", PrintEnd::NewLine);

    // Without the renderer's own cursor and colour sequences and its beep,
    // the output is glyphs only.
    std::string text = std::regex_replace(c.sink.bytes, std::regex("\x1b\\[[0-9;]*[HJm]"), "");
    text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
    for (const char byte : text) {
        const auto ch = static_cast<unsigned char>(byte);
        EXPECT_GE(ch, 32) << "control byte " << int(ch);
    }
    EXPECT_NE(text.find("\u2190[2J\u2190]0;title"), std::string::npos);  // ESC shows as ←
    EXPECT_NE(text.find("\u263A\u263B\u2665"), std::string::npos);
    EXPECT_NE(text.find("\u2302\u00C7"), std::string::npos);  // bytes 127 and 128
    EXPECT_EQ(std::count(c.sink.bytes.begin(), c.sink.bytes.end(), '\a'), 1);
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
    Screen screen;
    TerminalRenderer renderer;
    std::string first;
    renderer.render(screen, first);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);

    std::string nothing;
    renderer.render(screen, nothing);
    EXPECT_EQ(nothing, "");

    screen.locateColumn(5);
    screen.writeByte('Z');
    std::string change;
    renderer.render(screen, change);
    EXPECT_EQ(change, "\x1b[1;5HZ\x1b[1;6H");
}

// Without colours the terminal is told only of blinking: every other
// attribute is its own colours, so a change of colour alone sends nothing.
TEST(TerminalRenderer, WithoutColoursOnlyBlinkingIsSent) {
    Screen screen;
    TerminalRenderer renderer(false);
    screen.setColour(4, 1);
    screen.writeByte('a');
    screen.setColour(14, 0);
    screen.writeByte('b');
    screen.setColour(20, 0);  // blinking red
    screen.writeByte('c');
    std::string out;
    renderer.render(screen, out);
    EXPECT_EQ(0u, out.find("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0mab\x1b[0;5mc\x1b[0m ")) << out;
    const std::regex sgr("\x1b\\[[0-9;]*m");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), sgr); it != std::sregex_iterator();
         ++it) {
        EXPECT_TRUE(it->str() == "\x1b[0m" || it->str() == "\x1b[0;5m") << it->str().substr(1);
    }
}

// A terminal that cannot show the screen gets the redirected stream, its
// bytes as glyphs: CR LF line ends as they are, the beep and the tab for the
// terminal to carry out, every other byte its glyph in UTF-8.
TEST(TextTerminal, GetsTheRedirectedStreamAsGlyphs) {
    const struct {
        std::string text;
        std::string redirected;
        std::string terminal;
    } cases[] = {
        {"plain", "plain\r\n", "plain\r\n"},
        {"\xDA\xC4\xBF \x82", "\xDA\xC4\xBF \x82\r\n", "┌─┐ é\r\n"},
        {"a\rb\nc", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"\x1b[2J\x07\t|", "\x1b[2J\x07\t|\r\n", "←[2J\x07\t|\r\n"},
        {std::string("\0\x01\x0c\x1c\x7f\xff", 6), std::string("\0\x01\x0c\x1c\x7f\xff\r\n", 8),
         " ☺♀∟⌂ \r\n"},
    };
    for (const auto& k : cases) {
        test::StreamConsole redirected;
        printText(redirected.console, k.text, PrintEnd::NewLine);
        EXPECT_EQ(k.redirected, redirected.sink.bytes) << k.text;
        test::StringSink sink;
        Console terminal(Console::Mode::TextTerminal, sink);
        printText(terminal, k.text, PrintEnd::NewLine);
        terminal.finish();
        EXPECT_EQ(k.terminal, sink.bytes) << k.text;
    }
}

}  // namespace
}  // namespace ry
