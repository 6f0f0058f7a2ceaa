#pragma once
// Quote counting ("/Q"): counts the separator lines of the library and
// rewrites the counter file with the new count, the current quote kept.

namespace ry {

class Channels;
class Console;

void countQuotes(Console& console, Channels& channels);

}  // namespace ry
