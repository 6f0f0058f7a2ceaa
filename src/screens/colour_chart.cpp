/*
 * Prints a chart of the text colours to the console, top to bottom: a titled rule, the labels two
 * to a row, the last label alone, then a closing rule. Each label is printed after the console is
 * switched to its own colour, so every setColour must come before the text it is meant for.
 */
#include "screens/colour_chart.h"

#include <string>

#include "console/colours.h"
#include "console/console.h"
#include "console/print.h"

namespace ry {
namespace {

constexpr int kRuleColour = 8;
constexpr int kLabelColumn = 31;

void rule(Console& console) {
    console.setColour(kRuleColour);
    printText(console, repeatChar(80, "-"), PrintEnd::NewLine);
}

}  // namespace

void showColourChart(Console& console) {
    console.setColour(kRuleColour);
    printText(console, repeatChar(31, "-"), PrintEnd::Stay);
    printText(console, "[AVAiLABLE COLORS]", PrintEnd::Stay);
    // 31 dashes, the 18 characters of the title and 31 more fill the 80 columns of the closing
    // rule.
    printText(console, repeatChar(31, "-"), PrintEnd::NewLine);
    printText(console, "", PrintEnd::NewLine);

    // Two labels a row, colours 1-14 in pairs; the right one starts at the
    // next print zone, column 43, with a leading blank.
    for (std::size_t i = 0; i + 1 < colourTable.size(); i += 2) {
        const ColourEntry& left = colourTable[i];
        const ColourEntry& right = colourTable[i + 1];
        console.setColour(left.screenColour);
        tabTo(console, kLabelColumn);
        printText(console, std::string("Color ") + left.switchChar, PrintEnd::NextZone);
        console.setColour(right.screenColour);
        printText(console, std::string(" Color ") + right.switchChar, PrintEnd::NewLine);
    }
    // The pair loop stops when no partner is left: with fifteen entries, at i = 14.
    const ColourEntry& last = colourTable.back();
    console.setColour(last.screenColour);
    tabTo(console, kLabelColumn);
    printText(console, std::string("Color ") + last.switchChar, PrintEnd::NewLine);
    printText(console, "", PrintEnd::NewLine);
    rule(console);
    printText(console, "", PrintEnd::NewLine);
    // Later output would otherwise keep the colour of the rule.
    console.setColour(7);
}

}  // namespace ry
