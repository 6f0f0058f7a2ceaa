/*
 * Splits option runs from switch runs and holds the text that option runs print. runProgram hands
 * findOption the raw arguments first, and only when no option turns up does switchArguments
 * prepare the same list for the switch code. The text functions only build strings, and runOption
 * writes them to the sinks. No state is kept between calls.
 */
#include "driver/options.h"

#include <algorithm>

#include "driver/diagnostics.h"

#ifndef RY_VERSION
#error "RY_VERSION (the project's version) is set by the build"
#endif

namespace ry {
namespace {

constexpr std::string_view kEndOfOptions = "--";

// Written out by hand, so it must be changed together with what it describes: the spellings in
// findOption, the switches dispatch tests, the default colour, the status constants and the 60
// seconds of kLockWait.
constexpr std::string_view kUsage =
    "Usage: ry-fg20 [--] [/N] [/Tx] [/S] [/H] [/R] [/C] [/Q] [/?]\n"
    "       ry-fg20 --help | --version\n"
    "\n"
    "Publishes the next quote of the library RY-QUOTE.LIB into the bulletins\n"
    "QUOTE.ASC and QUOTE.ANS, shows it on the console and moves the counter in\n"
    "RY-QUOTE.CFG on. Runs in the directory that holds these files.\n"
    "\n"
    "Switches (any case, any order; other text is ignored):\n"
    "  /N     no display: write the bulletins, show nothing of the quote\n"
    "  /Tx    quote colour x, one of 1-9, A-F (default 4, red); /S shows them\n"
    "  /S     show the available colours, nothing else\n"
    "  /H     no header and footer frames, in the bulletins or on the screen\n"
    "  /R     a random quote instead of the next one; the counter stays\n"
    "  /C     centre the quote lines\n"
    "  /Q     count the quotes: do this after every edit of RY-QUOTE.LIB\n"
    "  /?     the help screen\n"
    "/S wins over everything, then /Q, then /?; without any of them a quote is\n"
    "published.\n"
    "\n"
    "Options (an argument that begins with '-'; switches beside one are ignored):\n"
    "  -h, -?, --help     print this text\n"
    "  -V, --version      print the version\n"
    "  --                 the end of the options: what follows are switches\n"
    "\n"
    "Files, in the current directory (names found in any case):\n"
    "  RY-QUOTE.LIB   the quote library: CP437 lines ending in CR LF, quotes\n"
    "                 separated by a line holding only ^\n"
    "  RY-QUOTE.CFG   the counter file: the quote to publish next and the number\n"
    "                 of quotes, one a line\n"
    "  QUOTE.ASC      the plain bulletin\n"
    "  QUOTE.ANS      the ANSI bulletin\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  64   an unknown option\n"
    "  74   --help or --version could not write its text\n"
    "  68   another run kept the board busy for 60 seconds\n"
    "  N    the error code of the error report, for example 53 file not found,\n"
    "       62 input past end of file, 61 disk full, 75 path/file access error;\n"
    "       standard error then tells the file and the cause\n"
    "\n"
    "See man ry-fg20.\n";

}  // namespace

std::optional<Option> findOption(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // Has to come before the '-' test: "--" begins with '-' too and would otherwise be
        // returned as an unknown option.
        if (argument == kEndOfOptions) break;
        if (!argument.starts_with('-')) continue;
        // Stays Unknown unless the whole argument matches, case included, so "-H" and "-hV" are
        // both unknown.
        Option::Kind kind = Option::Kind::Unknown;
        if (argument == "-h" || argument == "-?" || argument == "--help") {
            kind = Option::Kind::Help;
        } else if (argument == "-V" || argument == "--version") {
            kind = Option::Kind::Version;
        }
        // The first option settles it: "--bad --help" gives Unknown and status 64, and the help is
        // not printed.
        return Option{kind, argument};
    }
    return std::nullopt;
}

std::vector<std::string> switchArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> switches = arguments;
    // Only the first "--" goes; a later one stays as switch text, so "/N -- -x --" becomes "/N -x
    // --".
    const auto end = std::find(switches.begin(), switches.end(), kEndOfOptions);
    if (end != switches.end()) switches.erase(end);
    return switches;
}

std::string_view usageText() {
    return kUsage;
}

std::string versionText() {
    return std::string(kProgramName) + " " + RY_VERSION + "\n";
}

std::string unknownOptionText(std::string_view argument) {
    const std::string name(kProgramName);
    // oneLine keeps the message at two lines even when the argument holds a line feed: "-a", LF,
    // "b" is shown as '-a?b'.
    return name + ": unknown option '" + oneLine(argument) + "'\n" + name + ": hint: " + name +
           " --help lists the switches and options\n";
}

}  // namespace ry
