#pragma once
// Mirrors the screen model onto a real terminal: the 80 x 25 area at the
// terminal's top left, drawn with absolute cursor positioning, CP437 bytes as
// their UTF-8 glyphs and PC colours as SGR colours. Only cells that changed
// since the last call are sent. No byte of the screen's content ever reaches
// the terminal as a control byte: an ESC in a quote shows as its glyph.
// Without colours (NO_COLOR) every cell is drawn in the terminal's own
// colours, blinking where the PC's cell blinks.

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace ry {

class TerminalRenderer {
public:
    explicit TerminalRenderer(bool colours = true) : colours_(colours) {}
    /// Appends to `out` what brings the terminal in line with `screen`.
    void render(Screen& screen, std::string& out);
    /// What leaves the terminal usable after the program: attributes reset,
    /// the cursor where the model has it.
    static std::string closing() { return "\x1b[0m"; }
    /// The cursor to row 25, then a line end: the start of the row below
    /// the screen, the terminal scrolling up if it has no such row.
    static std::string belowScreen() { return "\x1b[25;1H\r\n"; }

private:
    /// What the terminal is told of a PC attribute.
    int shownAttribute(std::uint8_t attribute) const;

    bool colours_;
    bool started_ = false;
    std::array<Cell, Screen::kCells> shown_{};
    int attribute_ = -1;  // the terminal's current attribute, -1 unknown
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
};

/// The SGR sequence that shows a PC attribute (blink, foreground, background).
std::string sgrForAttribute(std::uint8_t attribute);

}  // namespace ry
