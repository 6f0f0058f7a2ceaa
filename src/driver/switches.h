#pragma once
// The command line as the program reads it, and the settings of one run.

#include <string>
#include <string_view>
#include <vector>

#include "driver/colours.h"

namespace ry {

struct RunOptions {
    bool noDisplay = false;                        // "/N": nothing of generation on the screen
    ColourEntry textColour = defaultTextColour();  // "/Tx"
    bool headerFooter = true;                      // cleared by "/H": no frames anywhere
    bool randomPick = false;                       // "/R": a random quote, counter kept
    bool centred = false;                          // "/C": quote lines centred
};

/// The command tail as the program sees it: the arguments joined with
/// single blanks, leading blanks dropped, cut at the first CR or NUL, the
/// letters a-z in capitals (every other byte as it is).
std::string makeCommandString(const std::vector<std::string>& arguments);

/// True when `switchText` occurs anywhere in `commandString`, byte for
/// byte: there is no tokenising, "/NOW" holds "/N".
bool hasSwitch(std::string_view commandString, std::string_view switchText);

}  // namespace ry
