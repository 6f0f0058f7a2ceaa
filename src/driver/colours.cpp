#include "driver/colours.h"

namespace ry {

const std::array<ColourEntry, 15> colourTable = {{
    {'1', 1, "[34m"},
    {'2', 2, "[32m"},
    {'3', 3, "[36m"},
    {'4', 4, "[31m"},
    {'5', 5, "[35m"},
    {'6', 6, "[33m"},
    {'7', 7, "[37m"},
    {'8', 8, "[1;30m"},
    {'9', 9, "[1;34m"},
    {'A', 10, "[1;32m"},
    {'B', 11, "[1;36m"},
    {'C', 12, "[1;31m"},
    {'D', 13, "[1;35m"},
    {'E', 14, "[1;33m"},
    {'F', 15, "[1m"},
}};

const ColourEntry& defaultTextColour() {
    return colourTable[3];
}

std::optional<ColourEntry> selectTextColour(std::string_view commandString) {
    const auto p = commandString.find("/T");
    if (p == std::string_view::npos) return std::nullopt;
    // The last of at most three characters from "/T" on: the colour
    // character, or the "T" when nothing follows.
    char c = commandString.substr(p, 3).back();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const ColourEntry& entry : colourTable) {
        if (entry.switchChar == c) return entry;
    }
    return std::nullopt;
}

}  // namespace ry
