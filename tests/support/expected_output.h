#pragma once
// What the program shows and writes, as its operator sees it: the six frames
// (box-drawing glyphs in UTF-8, ESC as \x1b, the DOS end-of-file mark as
// \x1a), the help text, the colour chart, the count and the error report.
// Tests turn the texts into CP437 bytes with cp437() or compare them with
// screen rows.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ry::test {

/// CP437 bytes of a UTF-8 text made of ASCII and the box-drawing and dot
/// characters the program's frames use (┌ ┐ └ ┘ ┬ │ ─ ∙ ·).
inline std::string cp437(std::string_view utf8) {
    static const std::map<std::string, char, std::less<>> kBytes = {
        {"┌", '\xda'}, {"┐", '\xbf'}, {"└", '\xc0'}, {"┘", '\xd9'}, {"┬", '\xc2'},
        {"│", '\xb3'}, {"─", '\xc4'}, {"∙", '\xf9'}, {"·", '\xfa'},
    };
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            bytes += utf8[i++];
            continue;
        }
        const std::size_t length = b >= 0xe0 ? 3 : 2;
        const auto found = kBytes.find(utf8.substr(i, length));
        if (found == kBytes.end()) {
            ADD_FAILURE() << "no CP437 byte known for " << utf8.substr(i, length);
            bytes += '?';
        } else {
            bytes += found->second;
        }
        i += length;
    }
    return bytes;
}

// The console's header: three full rows and an empty fourth, in colour 8.
inline const std::vector<std::string> kScreenHeader = {
    "┌─┐─┬── ─── ── ─ ∙ · [rY]'s ZOLPI 7 VRA KEX v2.0 - bY KREEL · ∙ ─ ── ─── ──┬─┐─┐",
    "│─└─|─────────── ───────── ──── ─ ∙          ∙ ─ ──── ───────── ───────────|─└─│",
    ":   '                                                                      `   :",
    "",
};

// The plain bulletin's header: the screen header two columns narrower, and a line holding one
// space.
inline const std::vector<std::string> kPlainHeader = {
    "┌─┐─┬─ ─── ── ─ ∙ · [rY]'s ZOLPI 7 VRA KEX v2.0 - bY KREEL · ∙ ─ ── ─── ─┬─┐─┐",
    "│─└─|────────── ───────── ──── ─ ∙          ∙ ─ ──── ───────── ──────────|─└─│",
    ":   '                                                                    `   :",
    " ",
};

// The ANSI bulletin's header: 36 written lines of at most 29 bytes that draw three
// 80-column rows piece by piece with relative cursor moves.
inline const std::vector<std::string> kAnsiHeader = {
    "\x1b[0m\x1b[1m┌\x1b[0m─┐\x1b[1;30m─┬── ",
    "\x1b[A\x1b[8C─\x1b[0m─\x1b[1;30m─ ──",
    "\x1b[A\x1b[14C ─ ∙ · \x1b[36m[",
    "\x1b[A\x1b[22C\x1b[0;36mrY",
    "\x1b[A\x1b[24C\x1b[1;30m]\x1b[36m'",
    "\x1b[A\x1b[26C\x1b[0;36ms\x1b[1;30m",
    "\x1b[A\x1b[27C \x1b[36mZ\x1b[0;36mOL",
    "\x1b[A\x1b[31CP\x1b[1;30mI \x1b[36m7",
    "\x1b[A\x1b[35C\x1b[30m \x1b[36mV",
    "\x1b[A\x1b[37C\x1b[0;36mR\x1b[1;30m",
    "\x1b[A\x1b[38CA \x1b[36mK\x1b[0;36mE",
    "\x1b[A\x1b[42C\x1b[1;30mX \x1b[36mv",
    "\x1b[A\x1b[45C\x1b[0;36m2.",
    "\x1b[A\x1b[47C\x1b[1;30m0 \x1b[36m-",
    "\x1b[A\x1b[50C\x1b[30m \x1b[36mb",
    "\x1b[A\x1b[52C\x1b[0;36mY\x1b[1;30m",
    "\x1b[A\x1b[53C \x1b[36mK\x1b[0;36mRE",
    "\x1b[A\x1b[57CE\x1b[1;30mL · ∙ ─ ",
    "\x1b[A\x1b[66C── ─\x1b[0m─\x1b[1;30m",
    "\x1b[A\x1b[71C── ─┬─\x1b[0m┌─\x1b[1m",
    "\x1b[A\x1b[79C┐\x1b[0m│─\x1b[1;30m└─",
    "\x1b[A\x1b[4C|──\x1b[0m─\x1b[1m─\x1b[0m",
    "\x1b[A\x1b[9C─\x1b[1;30m────── ──",
    "\x1b[A\x1b[19C─────── ──── ─ ∙",
    "\x1b[A\x1b[35C          ∙ ─ ──",
    "\x1b[A\x1b[51C── ───────── ───",
    "\x1b[A\x1b[67C───\x1b[0m─\x1b[1m─",
    "\x1b[A\x1b[72C\x1b[30m─\x1b[0m─",
    "\x1b[A\x1b[74C\x1b[1;30m─|─┘\x1b[0m",
    "\x1b[A\x1b[78C─│\x1b[1;30m:   '  ",
    "\x1b[A\x1b[7C                 ",
    "\x1b[A\x1b[24C                ",
    "\x1b[A\x1b[40C                ",
    "\x1b[A\x1b[56C                ",
    "\x1b[A\x1b[72C   '   :\x1b[0;31m \x1b[37m",
    "\x1b[0m",
};

// The plain bulletin's footer.
inline const std::vector<std::string> kPlainFooter = {
    " ",
    ":                                                                            :",
    "└─┐─── ─── ─ ∙                                                  ∙ ─ ─── ───┌─┘",
    "└─└-─────────────--───────────----──--─---──────────────--──────---────────┘─┘",
};

// The ANSI bulletin's footer; its last line ends with the DOS end-of-file mark.
inline const std::vector<std::string> kAnsiFooter = {
    "\x1b[0m",
    "\x1b[1;30m:\x1b[37m          ",
    "\x1b[A\x1b[11C                ",
    "\x1b[A\x1b[27C                ",
    "\x1b[A\x1b[43C                ",
    "\x1b[A\x1b[59C                ",
    "\x1b[A\x1b[75C\x1b[30m  \x1b[37m  ",
    "\x1b[A\x1b[79C\x1b[30m:\x1b[0m└─",
    "\x1b[A\x1b[2C\x1b[1;30m┐──── ───",
    "\x1b[A\x1b[11C ─ ∙            ",
    "\x1b[A\x1b[27C                ",
    "\x1b[A\x1b[43C                ",
    "\x1b[A\x1b[59C      ∙ ─ ─── ──",
    "\x1b[A\x1b[75C──┌\x1b[0m─┘\x1b[1m└",
    "\x1b[A\x1b[C\x1b[0m─└\x1b[1;30m-───",
    "\x1b[A\x1b[7C─\x1b[0m─\x1b[1m─\x1b[0m─",
    "\x1b[A\x1b[11C\x1b[1;30m───────-",
    "\x1b[A\x1b[19C-───\x1b[0m─\x1b[1;30m",
    "\x1b[A\x1b[24C─\x1b[0m─\x1b[1m──\x1b[0m",
    "\x1b[A\x1b[28C─\x1b[1;30m──----──",
    "\x1b[A\x1b[37C--─---─────\x1b[0m─",
    "\x1b[A\x1b[49C\x1b[1m─\x1b[0m─",
    "\x1b[A\x1b[51C\x1b[1;30m──────--",
    "\x1b[A\x1b[59C\x1b[0m─\x1b[1m─\x1b[0m─",
    "\x1b[A\x1b[62C\x1b[1m─\x1b[0m─",
    "\x1b[A\x1b[64C\x1b[1;30m─---────",
    "\x1b[A\x1b[72C────\x1b[0m─┘─\x1b[1m┘\x1b[0m\x1a",
};

// The console's footer: an empty row and three full rows, in colour 8.
inline const std::vector<std::string> kScreenFooter = {
    "",
    ":                                                                              :",
    "└─┐──── ─── ─ ∙                                                  ∙ ─ ─── ────┌─┘",
    "└─└─-─────────────--───────────----──--─---──────────────--──────---─────────┘─┘",
};

// The ANSI header as an 80-column ANSI terminal shows it.
inline const std::vector<std::string> kAnsiHeaderPicture = {
    "┌─┐─┬── ─── ── ─ ∙ · [rY]'s ZOLPI 7 VRA KEX v2.0 - bY KREEL · ∙ ─ ── ──── ─┬─┌─┐",
    "│─└─|─────────── ───────── ──── ─ ∙          ∙ ─ ──── ───────── ───────────|─┘─│",
    ":   '                                                                      '   :",
};

// The ANSI footer's three drawn rows as an 80-column ANSI terminal shows them.
inline const std::vector<std::string> kAnsiFooterPicture = {
    ":                                                                              :",
    "└─┐──── ─── ─ ∙                                                  ∙ ─ ─── ────┌─┘",
    "└─└-──────────────--───────────----──--─---──────────────--──────---─────────┘─┘",
};

// The colours of those rows as an ANSI viewer shows them, in PC colour numbers
// (8 dark grey, 15 white, 3 cyan, ...), as runs of columns "first-last:colour".
inline const std::vector<std::string> kAnsiHeaderColours = {
    "1:15 2-3:7 4-9:8 10:7 11-21:8 22:11 23-24:3 25:8 26:11 27:3 28:8 29:11 30-32:3 33-34:8 "
    "35:11 36:8 37:11 38:3 39-40:8 41:11 42:3 43-44:8 45:11 46-47:3 48-49:8 50:11 51:8 52:11 "
    "53:3 54:8 55:11 56-58:3 59-70:8 71:7 72-77:8 78-79:7 80:15",
    "1-2:7 3-7:8 8:7 9:15 10:7 11-70:8 71:7 72:15 73:8 74:7 75-78:8 79-80:7",
    "1-80:8",
};

inline const std::vector<std::string> kAnsiFooterColours = {
    "1:8 2-75:15 76-77:8 78-79:15 80:8",
    "1-2:7 3-78:8 79-80:7",
    "1:15 2-3:7 4-8:8 9:7 10:15 11:7 12-23:8 24:7 25:8 26:7 27-28:15 29:7 30-48:8 49:7 50:15 "
    "51:7 52-59:8 60:7 61:15 62:7 63:15 64:7 65-76:8 77-79:7 80:15",
};

// The help screen of /?.
inline const std::vector<std::string> kHelpRows = {
    "[rY]'s ZOLPI 7 VRA KEX v2.0                      - bY KREEL - ",
    "",
    "Command Line Parameters:",
    "     /N  - No Display, only File Output",
    "     /Tx - Change Textcolor to x, where x is between 1 and F",
    "     /S  - Show available colors",
    "     /H  - No Header/Footer",
    "     /R  - Random instead of sequential Quote Reading",
    "     /C  - Center the quotes",
    "     /Q  - Count Quotes (Do this if you changed RY-QUOTE.LIB)",
    "     /?  - This Screen",
};

// The colour chart of /S: a rule, the fifteen labels from column 31, a rule.
inline const std::vector<std::string> kChartRows = {
    std::string(31, '-') + "[AVAiLABLE COLORS]" + std::string(31, '-'),
    "",
    std::string(30, ' ') + "Color 1      Color 2",
    std::string(30, ' ') + "Color 3      Color 4",
    std::string(30, ' ') + "Color 5      Color 6",
    std::string(30, ' ') + "Color 7      Color 8",
    std::string(30, ' ') + "Color 9      Color A",
    std::string(30, ' ') + "Color B      Color C",
    std::string(30, ' ') + "Color D      Color E",
    std::string(30, ' ') + "Color F",
    "",
    std::string(80, '-'),
    "",
};

// The error report's eighteen rows for an error code; rows 1 and 3 are rules
// of 80 "─".
inline std::vector<std::string> errorReportRows(int code) {
    std::string rule;
    for (int i = 0; i < 80; ++i) rule += "─";
    return {
        rule,
        "Error:  " + std::to_string(code) + " ",
        rule,
        "",
        "An error occured. This can have various reasons. Please check out the",
        "following:",
        "",
        "- Make sure all the components are located in the same directory as the",
        "  programm itself",
        "- Check if these files are present: RY-FG20.EXE",
        "                                    RY-QUOTE.LIB",
        "                                    RY-QUOTE.CFG",
        "- Remember to run the quoter with the /Q switch once, if you changed",
        "  RY-QUOTE.LIB",
        "",
        "If any errors remain, then contact the author via one of the ways",
        "specified in the readme file.",
        "",
    };
}

// The count's screen: a notice while the library is read, then the number
// from column 29 (the second print zone, after a blank for its sign).
inline std::vector<std::string> countRows(int count) {
    return {"Please wait...",
            "Number of Quotes:" + std::string(11, ' ') + " " + std::to_string(count) + " ", ""};
}

// One row of the /T colour table: the character after "/T", the ANSI
// bulletin's colour text and the SGR foreground the terminal shows.
struct TextColour {
    char switchChar;
    std::string_view sgrText;
    int terminalForeground;
};

inline constexpr TextColour kTextColours[] = {
    {'1', "[34m", 34},   {'2', "[32m", 32},   {'3', "[36m", 36},   {'4', "[31m", 31},
    {'5', "[35m", 35},   {'6', "[33m", 33},   {'7', "[37m", 37},   {'8', "[1;30m", 90},
    {'9', "[1;34m", 94}, {'A', "[1;32m", 92}, {'B', "[1;36m", 96}, {'C', "[1;31m", 91},
    {'D', "[1;35m", 95}, {'E', "[1;33m", 93}, {'F', "[1m", 97},
};

/// The lines as CP437 bytes, each followed by CR LF.
inline std::string crlfLines(const std::vector<std::string>& utf8Lines) {
    std::string bytes;
    for (const std::string& line : utf8Lines) bytes.append(cp437(line)).append("\r\n");
    return bytes;
}

}  // namespace ry::test
