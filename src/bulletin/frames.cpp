#include "bulletin/frames.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/cp437.h"

// The frames are written below as the glyphs they show, one written line per
// literal, and turned into CP437 bytes once, on first use. "\x1b" is the
// escape byte that starts the ANSI sequences (cursor up "[A", cursor forward
// "[<n>C", colours "[<n>;...m"); it is always followed by "[", so the hex
// escape never swallows the next character.

namespace ry::frames {
namespace {

std::vector<std::string> cp437Lines(std::initializer_list<std::string_view> utf8Lines) {
    std::vector<std::string> lines;
    lines.reserve(utf8Lines.size());
    for (std::string_view line : utf8Lines) {
        lines.push_back(cp437FromUtf8(line));
    }
    return lines;
}

}  // namespace

// The console's header: three rows of 80 columns and an empty fourth. Each
// 80-character line fills its row, so its line end adds no empty row. The gap
// in the middle of row 2 is 10 spaces; row 3 has 70 spaces between its ends.
Frame screenHeader() {
    static const std::vector<std::string> lines = cp437Lines({
        "┌─┐─┬── ─── ── ─ ∙ · [rY]'s ZOLPI 7 VRA KEX v2.0 - bY KREEL · ∙ ─ ── ─── ──┬─┐─┐",
        "│─└─|─────────── ───────── ──── ─ ∙          ∙ ─ ──── ───────── ───────────|─└─│",
        ":   '                                                                      `   :",
        "",
    });
    return lines;
}

// The plain bulletin's header: the screen header two columns narrower (one "─"
// fewer near each end of rows 1 and 2, 68 spaces in row 3) and a single space
// on its fourth line.
Frame plainHeader() {
    static const std::vector<std::string> lines = cp437Lines({
        "┌─┐─┬─ ─── ── ─ ∙ · [rY]'s ZOLPI 7 VRA KEX v2.0 - bY KREEL · ∙ ─ ── ─── ─┬─┐─┐",
        "│─└─|────────── ───────── ──── ─ ∙          ∙ ─ ──── ───────── ──────────|─└─│",
        ":   '                                                                    `   :",
        " ",
    });
    return lines;
}

// The ANSI bulletin's header draws the same three 80-column rows piece by
// piece, in lines of at most 29 bytes. Every line after the first moves up to
// the row it draws on ("\x1b[A") and forward to its first column
// ("\x1b[<n>C": its piece starts in column n + 1), and its line end takes the
// cursor to column 1 of the next row. Pieces that run past column 80 go on in
// the next row by the viewer's automatic wrap. The colour state carries over
// from line to line; the last piece leaves a red space in row 4, column 1, and
// the last line resets the colours, so the quote starts in row 6.
Frame ansiHeader() {
    static const std::vector<std::string> lines = cp437Lines({
        "\x1b[0m\x1b[1m┌\x1b[0m─┐\x1b[1;30m─┬── ",  // row 1, columns 1-8
        "\x1b[A\x1b[8C─\x1b[0m─\x1b[1;30m─ ──",     // row 1, columns 9-14
        "\x1b[A\x1b[14C ─ ∙ · \x1b[36m[",           // row 1, columns 15-22
        "\x1b[A\x1b[22C\x1b[0;36mrY",               // row 1, columns 23-24
        "\x1b[A\x1b[24C\x1b[1;30m]\x1b[36m'",       // row 1, columns 25-26
        "\x1b[A\x1b[26C\x1b[0;36ms\x1b[1;30m",      // row 1, column 27
        "\x1b[A\x1b[27C \x1b[36mZ\x1b[0;36mOL",     // row 1, columns 28-31
        "\x1b[A\x1b[31CP\x1b[1;30mI \x1b[36m7",     // row 1, columns 32-35
        "\x1b[A\x1b[35C\x1b[30m \x1b[36mV",         // row 1, columns 36-37
        "\x1b[A\x1b[37C\x1b[0;36mR\x1b[1;30m",      // row 1, column 38
        "\x1b[A\x1b[38CA \x1b[36mK\x1b[0;36mE",     // row 1, columns 39-42
        "\x1b[A\x1b[42C\x1b[1;30mX \x1b[36mv",      // row 1, columns 43-45
        "\x1b[A\x1b[45C\x1b[0;36m2.",               // row 1, columns 46-47
        "\x1b[A\x1b[47C\x1b[1;30m0 \x1b[36m-",      // row 1, columns 48-50
        "\x1b[A\x1b[50C\x1b[30m \x1b[36mb",         // row 1, columns 51-52
        "\x1b[A\x1b[52C\x1b[0;36mY\x1b[1;30m",      // row 1, column 53
        "\x1b[A\x1b[53C \x1b[36mK\x1b[0;36mRE",     // row 1, columns 54-57
        "\x1b[A\x1b[57CE\x1b[1;30mL · ∙ ─ ",        // row 1, columns 58-66
        "\x1b[A\x1b[66C── ─\x1b[0m─\x1b[1;30m",     // row 1, columns 67-71
        "\x1b[A\x1b[71C── ─┬─\x1b[0m┌─\x1b[1m",     // row 1, columns 72-79
        "\x1b[A\x1b[79C┐\x1b[0m│─\x1b[1;30m└─",     // row 1, column 80, then row 2, columns 1-4
        "\x1b[A\x1b[4C|──\x1b[0m─\x1b[1m─\x1b[0m",  // row 2, columns 5-9
        "\x1b[A\x1b[9C─\x1b[1;30m────── ──",        // row 2, columns 10-19
        "\x1b[A\x1b[19C─────── ──── ─ ∙",           // row 2, columns 20-35
        "\x1b[A\x1b[35C          ∙ ─ ──",           // row 2, columns 36-51
        "\x1b[A\x1b[51C── ───────── ───",           // row 2, columns 52-67
        "\x1b[A\x1b[67C───\x1b[0m─\x1b[1m─",        // row 2, columns 68-72
        "\x1b[A\x1b[72C\x1b[30m─\x1b[0m─",          // row 2, columns 73-74
        "\x1b[A\x1b[74C\x1b[1;30m─|─┘\x1b[0m",      // row 2, columns 75-78
        "\x1b[A\x1b[78C─│\x1b[1;30m:   '  ",        // row 2, columns 79-80, then row 3, columns 1-7
        "\x1b[A\x1b[7C                 ",           // row 3, columns 8-24: 17 spaces
        "\x1b[A\x1b[24C                ",           // row 3, columns 25-40: 16 spaces
        "\x1b[A\x1b[40C                ",           // row 3, columns 41-56: 16 spaces
        "\x1b[A\x1b[56C                ",           // row 3, columns 57-72: 16 spaces
        "\x1b[A\x1b[72C   '   :\x1b[0;31m \x1b[37m",  // row 3, columns 73-80, then row 4, column 1
        "\x1b[0m",                                    // draws nothing
    });
    return lines;
}

// The plain bulletin's footer: a single space, then the screen footer's rows
// two columns narrower (76 spaces in row 2, one "─" fewer near each end of
// rows 3 and 4, whose middle gap is 50 spaces as on the screen).
Frame plainFooter() {
    static const std::vector<std::string> lines = cp437Lines({
        " ",
        ":                                                                            :",
        "└─┐─── ─── ─ ∙                                                  ∙ ─ ─── ───┌─┘",
        "└─└-─────────────--───────────----──--─---──────────────--──────---────────┘─┘",
    });
    return lines;
}

// The ANSI bulletin's footer resets the colours, leaves one row empty and
// draws rows 2-4 as the header draws its rows. Its last line ends with the
// DOS end-of-file mark (byte 26), after which a viewer draws nothing.
Frame ansiFooter() {
    static const std::vector<std::string> lines = cp437Lines({
        "\x1b[0m",                                  // draws nothing, row 1 stays empty
        "\x1b[1;30m:\x1b[37m          ",            // row 2, columns 1-11: a colon and 10 spaces
        "\x1b[A\x1b[11C                ",           // row 2, columns 12-27: 16 spaces
        "\x1b[A\x1b[27C                ",           // row 2, columns 28-43: 16 spaces
        "\x1b[A\x1b[43C                ",           // row 2, columns 44-59: 16 spaces
        "\x1b[A\x1b[59C                ",           // row 2, columns 60-75: 16 spaces
        "\x1b[A\x1b[75C\x1b[30m  \x1b[37m  ",       // row 2, columns 76-79
        "\x1b[A\x1b[79C\x1b[30m:\x1b[0m└─",         // row 2, column 80, then row 3, columns 1-2
        "\x1b[A\x1b[2C\x1b[1;30m┐──── ───",         // row 3, columns 3-11
        "\x1b[A\x1b[11C ─ ∙            ",           // row 3, columns 12-27
        "\x1b[A\x1b[27C                ",           // row 3, columns 28-43: 16 spaces
        "\x1b[A\x1b[43C                ",           // row 3, columns 44-59: 16 spaces
        "\x1b[A\x1b[59C      ∙ ─ ─── ──",           // row 3, columns 60-75
        "\x1b[A\x1b[75C──┌\x1b[0m─┘\x1b[1m└",       // row 3, columns 76-80, then row 4, column 1
        "\x1b[A\x1b[C\x1b[0m─└\x1b[1;30m-───",      // row 4, columns 2-7
        "\x1b[A\x1b[7C─\x1b[0m─\x1b[1m─\x1b[0m─",   // row 4, columns 8-11
        "\x1b[A\x1b[11C\x1b[1;30m───────-",         // row 4, columns 12-19
        "\x1b[A\x1b[19C-───\x1b[0m─\x1b[1;30m",     // row 4, columns 20-24
        "\x1b[A\x1b[24C─\x1b[0m─\x1b[1m──\x1b[0m",  // row 4, columns 25-28
        "\x1b[A\x1b[28C─\x1b[1;30m──----──",        // row 4, columns 29-37
        "\x1b[A\x1b[37C--─---─────\x1b[0m─",        // row 4, columns 38-49
        "\x1b[A\x1b[49C\x1b[1m─\x1b[0m─",           // row 4, columns 50-51
        "\x1b[A\x1b[51C\x1b[1;30m──────--",         // row 4, columns 52-59
        "\x1b[A\x1b[59C\x1b[0m─\x1b[1m─\x1b[0m─",   // row 4, columns 60-62
        "\x1b[A\x1b[62C\x1b[1m─\x1b[0m─",           // row 4, columns 63-64
        "\x1b[A\x1b[64C\x1b[1;30m─---────",         // row 4, columns 65-72
        "\x1b[A\x1b[72C────\x1b[0m─┘─\x1b[1m┘\x1b[0m\x1a",  // row 4, columns 73-80
    });
    return lines;
}

// The console's footer: an empty row, then three rows of 80 columns; row 2 has
// 78 spaces between its colons, row 3 a gap of 50 spaces in the middle.
Frame screenFooter() {
    static const std::vector<std::string> lines = cp437Lines({
        "",
        ":                                                                              :",
        "└─┐──── ─── ─ ∙                                                  ∙ ─ ─── ────┌─┘",
        "└─└─-─────────────--───────────----──--─---──────────────--──────---─────────┘─┘",
    });
    return lines;
}

}  // namespace ry::frames
