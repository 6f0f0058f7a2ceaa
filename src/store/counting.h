#pragma once
// Quote counting ("/Q"): counts the separator lines of the library and
// rewrites the counter file with the new count, the current quote kept.

#include "base/warning.h"

namespace ry {

struct Runtime;

/// Adds to `warnings` what the count noticed about the library.
void countQuotes(Runtime& runtime, Warnings& warnings);

}  // namespace ry
