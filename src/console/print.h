#pragma once
// The print engine. The console and every output file are written through
// the same few operations; only the target's properties differ: its current
// column, its width (80 on the console, 255 - in effect unlimited - in a
// file), how it ends a line and how it takes a byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace ry {

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    /// 1-based; may exceed the width (81 on a full console row).
    virtual int column() const = 0;
    virtual int width() const = 0;
    /// False for a file: its width is in effect unlimited, so a text that
    /// does not fit is never moved to a new line and NextZone never ends one.
    virtual bool limitedWidth() const { return true; }
    virtual void lineEnd() = 0;
    virtual void writeBytes(std::string_view bytes) = 0;
};

/// What follows a printed item.
enum class PrintEnd { NewLine, Stay, NextZone };

/// Print zones are 14 columns wide: columns 1, 15, 29, 43, ...
inline constexpr int kZoneWidth = 14;

void printText(PrintTarget& target, std::string_view text, PrintEnd end);
void printNumber(PrintTarget& target, float number, PrintEnd end);
void printNumber(PrintTarget& target, std::int16_t number, PrintEnd end);
/// Moves to `column` by writing blanks, ending the line first when the
/// target is already past it.
void tabTo(PrintTarget& target, int column);

/// `count` copies of a character (its low 8 bits). Raises
/// `code::kIllegalFunctionCall` for a negative count.
std::string repeatChar(int count, int characterCode);
/// `count` copies of the first character of `text`. Raises
/// `code::kIllegalFunctionCall` for a negative count or an empty text.
std::string repeatChar(int count, std::string_view text);

}  // namespace ry
