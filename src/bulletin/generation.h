#pragma once
// Bulletin generation, the run the program exists for: reads the counter
// file, picks the next quote (or a random one), copies its lines from the
// library into both bulletins between their frames and onto the screen,
// then moves the counter on.

#include <cstddef>

#include "base/warning.h"

namespace ry {

struct Runtime;
struct RunOptions;
class RandomSource;

/// When reading the library fails, adds to `warnings` what in the library
/// explains it.
void generateBulletins(Runtime& runtime, const RunOptions& options, Warnings& warnings);

/// A quote number from 1 to `quoteCount`, each equally likely (1 when
/// `quoteCount` is 0). Draws exactly one fraction.
float pickRandomQuote(RandomSource& random, float quoteCount);

/// The column at which a centred line of `length` bytes begins: 40 - L/2,
/// an exact half rounded to the even neighbour. Below 1 for lines of 79
/// bytes and more.
int centreColumn(std::size_t length);

}  // namespace ry
