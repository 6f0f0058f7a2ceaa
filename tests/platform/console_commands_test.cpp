/*
 * Checks that the byte stream a terminal renderer sends, once decoded into console commands, draws
 * the same screen the renderer holds. Two receivers stand in for the console: one keeps a grid
 * that is compared cell by cell, the other writes down each command as text. One decoder is kept
 * across all the writes of a stream, because an escape sequence or a UTF-8 character may be cut
 * between two writes. The table tests feed bytes written by hand and compare the list of commands.
 */
#include "platform/console_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "console/cp437.h"
#include "console/terminal_renderer.h"
#include "support/console_fixture.h"

namespace ry {
namespace {

// As a number this is 30: background 1 times 16 plus foreground 14. The tables below therefore
// expect "attribute 30" after a reset.
constexpr std::uint16_t kOwn = 0x1E;  // the console's colours: yellow on blue

// An 80 x 25 window that carries the commands out as a console does, with
// the cursor stopping after the last column.
class Window : public ConsoleCommands {
public:
    // A cell starts as a dot with attribute 0, unlike the space that a clear writes, so a stream
    // that left out the clear would leave dots for the comparison to find.
    struct Cell {
        char16_t glyph = u'.';
        std::uint16_t attribute = 0;
    };
    std::array<Cell, 80 * 25> cells{};
    int row = 1, column = 1, beeps = 0;
    std::uint16_t attribute = kOwn;

    // Rows and columns count from 1: (1,1) is index 0 and (25,80) is 24 * 80 + 79 = 1999, the last
    // cell.
    const Cell& at(int r, int c) const {
        return cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }
    void glyphs(std::u16string_view text) override {
        for (char16_t g : text) {
            // Column 81 has no cell. Without this check a glyph there would land in the first cell
            // of the next row, and on row 25 at index 2000, outside the array.
            if (column <= 80)
                cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)] = {g, attribute};
            // The count goes on past 80, so a stream that ends beyond the edge without moving the
            // cursor back fails the column check.
            ++column;
        }
    }
    void control(char16_t c) override {
        if (c == u'\r') column = 1;
        // The comma keeps both assignments under the if. On row 25 the row stays and the grid does
        // not scroll.
        if (c == u'\n') row = row < 25 ? row + 1 : 25, column = 1;
        if (c == u'\a') ++beeps;
    }
    void moveTo(int r, int c) override { row = r, column = c; }
    // The blanks take the attribute set last, and the cursor stays where it was.
    void clearWindow() override { cells.fill({u' ', attribute}); }
    void setAttribute(std::uint16_t a) override { attribute = a; }
};

// Everything a console command stream can hold, each kind once.
struct Recorder : ConsoleCommands {
    // One entry per call, so the expected lists also fix how glyphs are grouped: two characters
    // given together make one entry.
    std::vector<std::string> seen;
    void glyphs(std::u16string_view text) override {
        std::string s = "glyphs";
        for (char16_t g : text) s += ' ' + std::to_string(g);
        seen.push_back(s);
    }
    void control(char16_t c) override { seen.push_back("control " + std::to_string(c)); }
    void moveTo(int r, int c) override {
        seen.push_back("move " + std::to_string(r) + "," + std::to_string(c));
    }
    void clearWindow() override { seen.push_back("clear"); }
    void setAttribute(std::uint16_t a) override {
        seen.push_back("attribute " + std::to_string(a));
    }
};

// The renderer's stream, cut into writes of `chunk` bytes (0: one write).
void replay(const std::string& stream, std::size_t chunk, ConsoleCommandDecoder& decoder,
            ConsoleCommands& out) {
    // A step of 0 would keep the loop below from ever ending.
    if (chunk == 0) return decoder.decode(stream, out);
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        // substr shortens the last piece by itself when fewer than chunk bytes are left.
        decoder.decode(std::string_view(stream).substr(i, chunk), out);
    }
}

void expectWindowShowsScreen(const Window& window, const Screen& screen, std::size_t chunk) {
    // ASSERT leaves this helper at the first wrong cell, so one shifted row does not bring
    // hundreds of messages. The caller still goes on.
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const ry::Cell& want = screen.cell(r, c);
            const Window::Cell& got = window.at(r, c);
            ASSERT_EQ(got.glyph, static_cast<char16_t>(cp437Glyph(want.ch)))
                << "row " << r << " column " << c << ", writes of " << chunk;
            // The console has no blinking: the attribute without it.
            ASSERT_EQ(got.attribute, want.attribute & 0x7F)
                << "row " << r << " column " << c << ", writes of " << chunk;
        }
    }
    EXPECT_EQ(window.row, screen.row());
    EXPECT_EQ(window.column, screen.column() > 80 ? 80 : screen.column());
}

TEST(ConsoleCommands, TheRenderersStreamShowsTheScreenCellForCell) {
    for (std::size_t chunk : {0u, 1u, 2u, 3u, 5u, 64u}) {
        test::ScreenConsole c;
        Window window;
        // Made once per chunk size and used for both replays, since the second stream builds on
        // the attribute the first one left.
        ConsoleCommandDecoder decoder(kOwn);
        std::string all;
        for (int b = 0; b < 256; ++b) {
            if (b != 7 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 &&
                (b < 28 || b > 31)) {
                all += static_cast<char>(b);
            }
        }
        c.console.clearScreen();
        for (int colour = 0; colour < 32; ++colour) {
            c.console.setColour(colour, colour % 8 == 0 ? 7 : (colour * 3) % 16);
            // The pieces start 7 characters apart and overlap. The string holds 246 characters and
            // the last piece ends before 31 * 7 + 20 = 237, so each is a full 20.
            printText(c.console, all.substr(static_cast<std::size_t>(colour) * 7, 20),
                      PrintEnd::Stay);
        }
        printText(c.console, "\a", PrintEnd::NewLine);
        replay(c.sink.bytes, chunk, decoder, window);
        expectWindowShowsScreen(window, c.screen(), chunk);
        EXPECT_EQ(window.beeps, 1);

        // Only what changed is sent again: the window still shows it all.
        c.sink.bytes.clear();
        // The text has 32 characters, so from column 70 it does not fit before the edge at 80.
        c.console.locateColumn(70);
        c.console.setColour(12, 1);
        printText(c.console, "on row 11, and on past column 80", PrintEnd::NewLine);
        // Thirty lines are more than the 25 rows, and the window does not scroll by itself, so
        // rows that move up have to come again in the stream.
        for (int n = 0; n < 30; ++n)
            printText(c.console, all.substr(static_cast<std::size_t>(n), 50), PrintEnd::NewLine);
        c.console.finish();
        replay(c.sink.bytes, chunk, decoder, window);
        expectWindowShowsScreen(window, c.screen(), chunk);
        EXPECT_EQ(window.attribute, kOwn) << "the closing reset gives the console its colours";
    }
}

TEST(ConsoleCommands, SequencesAndBytes) {
    // SGR counts red as 1 and blue as 4, the PC attribute the other way round, so 31 on 40 gives
    // 4. Likewise 97 on 44 gives 15 + 1 * 16 = 31, and 90 on 46 gives 8 + 3 * 16 = 56.
    const struct {
        const char* bytes;
        std::vector<std::string> commands;
    } cases[] = {
        {"\x1b[0;31;40m", {"attribute 4"}},
        {"\x1b[0;5;97;44m", {"attribute 31"}},  // blinking is dropped
        {"\x1b[0;90;46m", {"attribute 56"}},
        {"\x1b[0;31;40m\x1b[0m", {"attribute 4", "attribute 30"}},  // 0: the console's own
        {"\x1b[0;33;41m", {"attribute 70"}},  // SGR yellow is PC brown (6), on red (4)
        {"\x1b[H\x1b[12;40H\x1b[;7H", {"move 1,1", "move 12,40", "move 1,7"}},
        {"\x1b[2J\x1b[J\x1b[K", {"clear"}},
        {"A\r\n\aB", {"glyphs 65", "control 13", "control 10", "control 7", "glyphs 66"}},
        {"\xe2\x94\x8c\xc3\x87\x7f", {"glyphs 9484 199"}},  // ┌ Ç; DEL shows nothing
        {"\xf0\x9f\x98\x80", {"glyphs 55357 56832"}},       // beyond 16 bits: a surrogate pair
        {"a\xff\xe2\x94z", {"glyphs 97 65533 65533 65533 122"}},  // not UTF-8
        {"x\x1bQy\x1b]", {"glyphs 120 121"}},  // an escape of no sequence is dropped
    };
    for (const auto& k : cases) {
        Recorder r;
        ConsoleCommandDecoder decoder(kOwn);
        decoder.decode(k.bytes, r);
        // An empty write must add no command, even after the case that ends inside an escape.
        decoder.decode("", r);
        EXPECT_EQ(r.seen, k.commands) << k.bytes;
    }
}

TEST(ConsoleCommands, AnAttributeIsSentOnlyWhenItChanges) {
    Recorder r;
    ConsoleCommandDecoder decoder(kOwn);
    // The decoder starts at 30, so the first reset changes nothing; the colours give 70 once,
    // their repeat nothing, and the last reset goes back to 30.
    decoder.decode("\x1b[0m\x1b[0;33;41m\x1b[0;33;41m\x1b[0m", r);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"attribute 70", "attribute 30"}));
}

}  // namespace
}  // namespace ry
