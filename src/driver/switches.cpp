/*
 * Turns the arguments into one capitalised command text and searches it for switches by plain
 * substring. The searches are case-sensitive against capitals, so text must pass through
 * makeCommandString before hasSwitch or selectTextColour sees it.
 */
#include "driver/switches.h"

#include "base/quote_store.h"

namespace ry {

std::string makeCommandString(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
    }
    const auto start = joined.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    const std::string tail = joined.substr(start);
    // The explicit length 2 keeps the NUL in the search set; without it the view would end after
    // the CR. When neither byte occurs, substr takes the whole tail.
    return inCapitals(tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2))));
}

std::vector<std::string> ignoredArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> ignored;
    for (const std::string& argument : arguments) {
        if (argument.find_first_not_of(' ') == std::string::npos) continue;
        const std::string text = makeCommandString({argument});
        bool any = false;
        for (std::string_view s : {"/N", "/T", "/S", "/H", "/R", "/C", "/Q", "/?"}) {
            any = any || hasSwitch(text, s);
        }
        if (!any) ignored.push_back(argument);
    }
    return ignored;
}

bool hasSwitch(std::string_view commandString, std::string_view switchText) {
    return commandString.find(switchText) != std::string_view::npos;
}

std::optional<ColourEntry> selectTextColour(std::string_view commandString) {
    // Only the first "/T" counts: "/T12" picks '1', while "/TX /T2" tries 'X', matches no row and
    // leaves dispatch with the default colour.
    const auto p = commandString.find("/T");
    if (p == std::string_view::npos) return std::nullopt;
    // The last of at most three characters from "/T" on: the colour
    // character, or the "T" when nothing follows.
    const char c = capitalOf(commandString.substr(p, 3).back());
    for (const ColourEntry& entry : colourTable) {
        if (entry.switchChar == c) return entry;
    }
    return std::nullopt;
}

}  // namespace ry
