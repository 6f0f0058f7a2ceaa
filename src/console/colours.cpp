/*
 * A constant table ties each switch character to a screen colour and an SGR text; row i holds
 * colour i + 1, and the default colour is picked by its position.
 */
#include "console/colours.h"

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

}  // namespace ry
