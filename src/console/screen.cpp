/*
 * Keeps a grid of character cells and a cursor, and applies the console's control characters to
 * them. Printed bytes enter through writeByte, which acts on the codes it knows and hands the rest
 * to putCharacter. A full row wraps only when the next character arrives, so the cursor may rest
 * at column 81. Colours set here affect cells written or blanked later, not those already there.
 */
#include "console/screen.h"

namespace ry {

Screen::Screen() {
    clear();
}

// Blink takes the top bit, so backgrounds 8-15 fold onto 0-7: foreground 20 on background 9 gives
// 128 + 16 + 4 = 148.
std::uint8_t Screen::attribute() const {
    return static_cast<std::uint8_t>((foreground_ >= 16 ? 128 : 0) + 16 * (background_ % 8) +
                                     foreground_ % 16);
}

int Screen::takeBeeps() {
    int n = beeps_;
    beeps_ = 0;
    return n;
}

void Screen::setColour(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
}

void Screen::clear() {
    cells_.fill(Cell{' ', attribute()});
    row_ = 1;
    column_ = 1;
}

void Screen::lineEnd() {
    column_ = 1;
    if (row_ < kTextRows) {
        ++row_;
        return;
    }
    // Scroll the text area; row 25 stays as it is.
    for (int r = 1; r < kTextRows; ++r) {
        // Rows are copied top down, so each row is read before it is overwritten.
        for (int c = 1; c <= kColumns; ++c) cells_[cellIndex(r, c)] = cells_[cellIndex(r + 1, c)];
    }
    for (int c = 1; c <= kColumns; ++c) cells_[cellIndex(kTextRows, c)] = Cell{' ', attribute()};
}

void Screen::putCharacter(std::uint8_t byte) {
    // The wrap that the character in column 80 put off happens here, and may scroll.
    if (column_ > kColumns) lineEnd();
    cells_[cellIndex(row_, column_)] = Cell{byte, attribute()};
    ++column_;
}

void Screen::writeByte(std::uint8_t byte) {
    switch (byte) {
        case 7:  // bell
            ++beeps_;
            break;
        case 9:  // tab: at least one blank, up to the next column 8k + 1
            // From column 73 this writes eight blanks and stops at 81, the row full but not yet
            // wrapped.
            do {
                putCharacter(' ');
            } while ((column_ - 1) % 8 != 0);
            break;
        case 10:  // line feed
        case 13:  // carriage return
            lineEnd();
            break;
        case 11:  // home
            row_ = 1;
            column_ = 1;
            break;
        case 12:  // form feed clears the screen
            clear();
            break;
        case 28:  // cursor right
            if (column_ < kColumns) {
                ++column_;
            } else if (row_ < kTextRows) {
                ++row_;
                column_ = 1;
            }
            break;
        case 29:  // cursor left
            if (column_ > kColumns) {
                // The renderer draws a full row's cursor at column 80, so one step left lands on
                // 79.
                column_ = kColumns - 1;
            } else if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                --row_;
                column_ = kColumns;
            }
            break;
        case 30:  // cursor up
            if (row_ > 1) --row_;
            break;
        case 31:  // cursor down
            if (row_ < kTextRows) ++row_;
            break;
        default:  // everything else, ESC included, shows its glyph
            putCharacter(byte);
            break;
    }
}

std::string Screen::rowText(int row) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(cell(row, c).ch);
    return text;
}

}  // namespace ry
