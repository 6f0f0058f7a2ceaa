#pragma once
// The error report: the program's one answer to any failure. It clears the
// screen and shows the error code between two rules, with fixed hints for
// the operator below.

#include <string_view>

namespace ry {

class Console;

/// REQUIRES: 1 <= errorCode <= 255.
void reportError(Console& console, int errorCode);

/// The name of an error code ("Disk full").
std::string_view errorName(int errorCode);

}  // namespace ry
