#pragma once
// The command line as the program reads it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/colours.h"

namespace ry {

/// The command tail as the program sees it: the arguments joined with
/// single blanks, leading blanks dropped, cut at the first CR or NUL, the
/// letters a-z in capitals (every other byte as it is).
std::string makeCommandString(const std::vector<std::string>& arguments);

/// The switches, as the operator is told them.
inline constexpr std::string_view kSwitchList = "/N /Tx /S /H /R /C /Q /?";

/// The arguments that hold no switch text anywhere, in any case ("N",
/// "/X"): the run ignores them, as it ignores all text that is no switch,
/// and says so. Blank arguments are none of them.
std::vector<std::string> ignoredArguments(const std::vector<std::string>& arguments);

/// True when `switchText` occurs anywhere in `commandString`, byte for
/// byte: there is no tokenising, "/NOW" holds "/N".
bool hasSwitch(std::string_view commandString, std::string_view switchText);

/// The row named by the character after the first "/T" in `commandString`
/// (the "T" itself when "/T" ends it), or none when no row matches.
/// REQUIRES: `commandString` holds "/T".
std::optional<ColourEntry> selectTextColour(std::string_view commandString);

}  // namespace ry
