#pragma once
// The options a Unix user expects, beside the DOS switches. An argument
// that begins with "-" is an option, never part of the DOS command text:
// "-h", "-?" and "--help" print the usage text, "-V" and "--version" the
// version, anything else is an unknown option. When the command line holds
// an option, the first one decides the run and the DOS switches on it are
// not looked at ("/N --help" prints the usage text). An option run opens no
// board file and leaves the console alone: its text goes straight to
// standard output, or standard error for an unknown option. "--" ends the
// options: every argument after it is switch text, whatever it begins with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ry {

/// The exit status after an unknown option (EX_USAGE).
inline constexpr int kUsageStatus = 64;
/// The exit status after an option whose text could not be written
/// (EX_IOERR).
inline constexpr int kOutputFailedStatus = 74;

struct Option {
    enum class Kind { Help, Version, Unknown };
    Kind kind;
    std::string argument;  // as given
};

/// The first argument before "--" that begins with "-", if any.
std::optional<Option> findOption(const std::vector<std::string>& arguments);

/// The arguments that hold the switches: all of them, but for the first "--".
std::vector<std::string> switchArguments(const std::vector<std::string>& arguments);

/// The usage text, LF line ends.
std::string_view usageText();

/// "ry-fg20 VERSION" and a LF.
std::string versionText();

/// The standard error lines for an unknown option.
std::string unknownOptionText(std::string_view argument);

}  // namespace ry
