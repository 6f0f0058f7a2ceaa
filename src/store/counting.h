#pragma once
// Quote counting ("/Q"): counts the separator lines of the library and
// rewrites the counter file with the new count, the current quote kept.

#include "base/warning.h"

namespace ry {

class Channels;
class Console;

/// What the count finds amiss in the board's files without failing goes
/// into `warnings`.
void countQuotes(Console& console, Channels& channels, Warnings& warnings);

}  // namespace ry
