/*
 * Prints a fixed table of usage rows in table order, in the colour and from the position the
 * console already has, as nothing here clears the screen or sets a colour.
 */
#include "screens/help_screen.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "console/print.h"

namespace ry {
namespace {

// The 11 must follow the rows: one row more does not compile, while one fewer leaves an empty view
// that prints as a blank line at the end.
constexpr std::array<std::string_view, 11> kHelpText = {
    "[rY]'s ZOLPI 7 VRA KEX v2.0                      - bY KREEL - ",
    "",
    "Command Line Parameters:",
    "     /N  - No Display, only File Output",
    "     /Tx - Change Textcolor to x, where x is between 1 and F",
    "     /S  - Show available colors",
    "     /H  - No Header/Footer",
    "     /R  - Random instead of sequential Quote Reading",
    "     /C  - Center the quotes",
    "     /Q  - Count Quotes (Do this if you changed RY-QUOTE.LIB)",
    "     /?  - This Screen",
};

}  // namespace

void showHelpScreen(Console& console) {
    for (std::string_view row : kHelpText) printText(console, row, PrintEnd::NewLine);
}

}  // namespace ry
