#pragma once
// The terminal renderer's stream carried out on a console that is reached
// through calls rather than escape sequences (the Windows console API). The
// stream is cut into the console's commands: runs of glyphs, UTF-8 decoded
// to UTF-16; cursor moves; clearing the window; colour attributes; and the
// control characters the console handles itself (CR, LF, BEL). Portable:
// windows_system.cpp carries the commands out; the tests replay them on a
// grid of their own.

#include <cstdint>
#include <string>
#include <string_view>

namespace ry {

class ConsoleCommands {
public:
    virtual ~ConsoleCommands() = default;
    /// Glyphs at the cursor, in the current attribute; the cursor moves on.
    virtual void glyphs(std::u16string_view text) = 0;
    /// CR, LF, BEL, BS or TAB as the console itself carries them out.
    virtual void control(char16_t character) = 0;
    /// Rows and columns count from 1 at the window's top left.
    virtual void moveTo(int row, int column) = 0;
    /// Every cell of the window blank in the current attribute.
    virtual void clearWindow() = 0;
    /// A console attribute: foreground in bits 0-3, background in bits 4-7.
    virtual void setAttribute(std::uint16_t attribute) = 0;
};

/// Cuts a byte stream into console commands. A sequence or a UTF-8 glyph
/// that a write cuts in two is kept until the rest comes. Sequences other
/// than cursor position (CSI H), clearing (CSI 2 J) and colours (CSI m) are
/// dropped, as is blinking, which a console attribute cannot show.
class ConsoleCommandDecoder {
public:
    /// `ownAttribute` is what SGR 0 goes back to: the console's colours.
    explicit ConsoleCommandDecoder(std::uint16_t ownAttribute)
        : ownAttribute_(ownAttribute), attribute_(ownAttribute) {}

    void decode(std::string_view bytes, ConsoleCommands& out);

private:
    void sequence(std::string_view parameters, char final, ConsoleCommands& out);
    void colours(std::string_view parameters, ConsoleCommands& out);

    std::uint16_t ownAttribute_;
    std::uint16_t attribute_;
    std::string pending_;  // the start of a sequence or glyph cut by a write
};

}  // namespace ry
