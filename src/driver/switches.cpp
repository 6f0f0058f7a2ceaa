#include "driver/switches.h"

namespace ry {

std::string makeCommandString(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
    }
    const auto start = joined.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    std::string tail = joined.substr(start);
    tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
    for (char& c : tail) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return tail;
}

bool hasSwitch(std::string_view commandString, std::string_view switchText) {
    return commandString.find(switchText) != std::string_view::npos;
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
