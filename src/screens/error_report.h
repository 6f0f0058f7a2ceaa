#pragma once
// The error report: the program's one answer to any failure. It clears the
// screen and shows the error code between two rules, with fixed hints for
// the operator below.

#include <string_view>

namespace ry {

class Console;

/// REQUIRES: 1 <= errorCode <= 255.
void reportError(Console& console, int errorCode);

/// The message for a failure the report cannot handle (one before start-up
/// has prepared the console, or in the report itself): the failure's name
/// and place on a new row, and, when `prompt`, "Hit any key to return to
/// system" (the caller then waits for the key).
void showUnhandledFailure(Console& console, int errorCode, bool prompt);

/// The name of an error code ("Disk full"), as that message shows it.
std::string_view errorName(int errorCode);

}  // namespace ry
