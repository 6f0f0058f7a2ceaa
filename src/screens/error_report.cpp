/*
 * Fills the cleared screen with a report of a failed run: a rule, the error's number, a second
 * rule and a fixed block of hints, with one colour for the number's row and another for the rest.
 * A separate lookup turns an error code into a short English name. The two do not call each other:
 * the report prints the number alone, and the lookup touches no console. The order of the console
 * calls is the layout, so each colour is set just before the text meant for it.
 */
#include "screens/error_report.h"

#include <array>
#include <string_view>

#include "base/run_error.h"
#include "console/console.h"
#include "console/print.h"

namespace ry {
namespace {

constexpr int kRuleChar = 196;  // ─
constexpr int kRuleColour = 8;
constexpr int kCodeColour = 15;

// The hints, rows 4-18 of the report.
constexpr std::array<std::string_view, 15> kHints = {
    "",
    "An error occured. This can have various reasons. Please check out the",
    "following:",
    "",
    "- Make sure all the components are located in the same directory as the",
    "  programm itself",
    "- Check if these files are present: RY-FG20.EXE",
    "                                    RY-QUOTE.LIB",
    "                                    RY-QUOTE.CFG",
    "- Remember to run the quoter with the /Q switch once, if you changed",
    "  RY-QUOTE.LIB",
    "",
    "If any errors remain, then contact the author via one of the ways",
    "specified in the readme file.",
    "",
};

}  // namespace

void reportError(Console& console, int errorCode) {
    console.clearScreen();
    console.setColour(kRuleColour);
    // The hints count on starting at row 4, so this rule, the number's row and the second rule
    // must take one row each.
    printText(console, repeatChar(80, kRuleChar), PrintEnd::NewLine);
    console.setColour(kCodeColour);
    printText(console, "Error: ", PrintEnd::Stay);
    // The narrowing to 16 bits changes nothing for the 1 to 255 that the header requires.
    printNumber(console, static_cast<std::int16_t>(errorCode), PrintEnd::NewLine);
    console.setColour(kRuleColour);
    printText(console, repeatChar(80, kRuleChar), PrintEnd::NewLine);
    // No colour is set before the hints, so they share that of the rules.
    for (std::string_view hint : kHints) printText(console, hint, PrintEnd::NewLine);
}

// The views returned are of string literals, so a caller may keep one without copying it.
std::string_view errorName(int errorCode) {
    switch (errorCode) {
        case code::kIllegalFunctionCall:
            return "Illegal function call";
        case code::kOverflow:
            return "Overflow";
        case code::kOutOfMemory:
            return "Out of memory";
        case code::kOutOfStringSpace:
            return "Out of string space";
        case code::kDeviceFault:
            return "Device fault";
        case code::kInternalError:
            return "Internal error";
        case code::kBadFileNumber:
            return "Bad file name or number";
        case code::kFileNotFound:
            return "File not found";
        case code::kFileAlreadyOpen:
            return "File already open";
        case code::kDeviceIoError:
            return "Device I/O error";
        case code::kDiskFull:
            return "Disk full";
        case code::kInputPastEnd:
            return "Input past end of file";
        case code::kTooManyFiles:
            return "Too many files";
        case code::kDeviceUnavailable:
            return "Device unavailable";
        case code::kPermissionDenied:
            return "Permission denied";
        case code::kDiskNotReady:
            return "Disk not ready";
        case code::kDiskMediaError:
            return "Disk-media error";
        case code::kPathFileAccessError:
            return "Path/File access error";
        case code::kPathNotFound:
            return "Path not found";
        // A code without a case still gets a text, so the result is never empty.
        default:
            return "Unprintable error";
    }
}

}  // namespace ry
