/*
 * Compares the screen model with a remembered copy of the terminal's cells and appends the
 * differences to a string as escape sequences and glyphs. The first call clears the terminal and
 * draws every cell. Remembered cells, attribute and cursor carry over between calls, so the caller
 * must send all output, in order.
 */
#include "console/terminal_renderer.h"

#include "console/cp437.h"

namespace ry {
namespace {

// PC colour numbers run blue, green, cyan, red...; SGR colours run red,
// green, yellow, blue... This maps a PC colour 0-7 to its SGR colour index.
constexpr int kSgrIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void moveTo(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

}  // namespace

// The leading 0 resets first, so an earlier blink does not linger. Attribute 158 (128 + 16 x 1 +
// 14) gives "0;5;93;44".
std::string sgrForAttribute(std::uint8_t attribute) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    std::string sgr = "\x1b[0;";
    if (attribute & 128) sgr += "5;";
    sgr += std::to_string(fg < 8 ? 30 + kSgrIndex[fg] : 90 + kSgrIndex[fg - 8]);
    sgr += ';';
    sgr += std::to_string(40 + kSgrIndex[bg]);
    sgr += 'm';
    return sgr;
}

int TerminalRenderer::shownAttribute(std::uint8_t attribute) const {
    // Without colours only 0 or 128 results, so cells differing just in colour cause no new
    // sequence.
    return colours_ ? attribute : attribute & 128;
}

void TerminalRenderer::render(Screen& screen, std::string& out) {
    if (!started_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        attribute_ = -1;
    }
    int atRow = 0, atColumn = 0;  // where the terminal's cursor is, 0 unknown
    for (int r = 1; r <= Screen::kRows; ++r) {
        for (int c = 1; c <= Screen::kColumns; ++c) {
            const Cell& cell = screen.cell(r, c);
            Cell& shown = shown_[Screen::cellIndex(r, c)];
            if (started_ && cell.ch == shown.ch && cell.attribute == shown.attribute) continue;
            if (r != atRow || c != atColumn) moveTo(out, r, c);
            if (const int shownAs = shownAttribute(cell.attribute); shownAs != attribute_) {
                out += colours_ ? sgrForAttribute(cell.attribute)
                                : (shownAs != 0 ? "\x1b[0;5m" : "\x1b[0m");
                attribute_ = shownAs;
            }
            appendGlyphUtf8(out, cell.ch);
            shown = cell;
            atRow = r;
            atColumn = c + 1;  // after column 80 the terminal's position is unknown
            // Row 0 matches no cell, which forces an absolute move before the next one drawn.
            if (atColumn > Screen::kColumns) atRow = 0;
        }
    }
    started_ = true;
    for (int n = screen.takeBeeps(); n > 0; --n) out += '\a';
    const int column = screen.column() > Screen::kColumns ? Screen::kColumns : screen.column();
    // Drawing displaces the terminal's cursor, so any output requires putting it back, even if the
    // model's cursor stayed put.
    if (!out.empty() || screen.row() != cursorRow_ || column != cursorColumn_) {
        moveTo(out, screen.row(), column);
    }
    cursorRow_ = screen.row();
    cursorColumn_ = column;
}

}  // namespace ry
