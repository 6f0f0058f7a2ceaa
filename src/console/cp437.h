#pragma once
// The PC character set. Every text inside the program is a string of CP437
// bytes; this table is the one place that knows what those bytes look like,
// used by the terminal renderer (bytes to glyphs) and by the program's
// constant texts, which are written in the source as the glyphs they show.

#include <cstdint>
#include <string>
#include <string_view>

namespace ry {

/// The Unicode code point of the glyph a PC shows for `byte`, including the
/// pictures of the bytes 1-31 and 127. Byte 0 shows as a blank.
char32_t cp437Glyph(std::uint8_t byte);

/// Appends the UTF-8 encoding of the glyph of `byte` to `out`.
void appendGlyphUtf8(std::string& out, std::uint8_t byte);

/// Turns UTF-8 text made of CP437 glyphs into CP437 bytes. ASCII stays as it
/// is (control bytes included); a code point without a CP437 byte is a bug in
/// the caller's literal and becomes '?'.
std::string cp437FromUtf8(std::string_view utf8);

}  // namespace ry
