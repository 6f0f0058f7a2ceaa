#pragma once
// The fifteen text colours that "/T" followed by a character offers, for the
// quote's lines on the screen and in the ANSI bulletin.

#include <array>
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

}  // namespace ry
