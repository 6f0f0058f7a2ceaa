#pragma once
// The fifteen text colours that "/T" followed by a character offers, for the
// quote's lines on the screen and in the ANSI bulletin.

#include <array>
#include <optional>
#include <string_view>

namespace ry {

struct ColourEntry {
    char switchChar;
    int screenColour;          // console foreground, 1-15
    std::string_view sgrText;  // an SGR sequence without its leading ESC
};

extern const std::array<ColourEntry, 15> colourTable;

/// The row "4", screen colour 4 and "[31m".
const ColourEntry& defaultTextColour();

/// The row named by the character after the first "/T" in `commandString`
/// (the "T" itself when "/T" ends it), or none when no row matches.
/// REQUIRES: `commandString` holds "/T".
std::optional<ColourEntry> selectTextColour(std::string_view commandString);

}  // namespace ry
