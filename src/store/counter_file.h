#pragma once
// Reading the counter file. Its values are read as every number of the
// program is read, one field after another; this part adds what the
// operator needs to hear when that goes wrong: which file, what was missing,
// how to make the file anew, and a warning when the file's separators are
// ones that the reading passes over, so that two values became one (the
// file typed on a Unix system, `printf '1\n0\n'`, is read as 10).

#include <array>
#include <optional>
#include <string_view>

#include "base/warning.h"

namespace ry {

class Channels;

/// Opens the counter file on `channel`, reads its first `count` values (1 or
/// 2; the rest stays 0) and closes it. A missing or short file raises its
/// error with the hint to create the file. A file whose values run together
/// adds its warning to `warnings`, whether or not the reading failed.
std::array<float, 2> readCounterFile(Channels& channels, int channel, int count,
                                     Warnings& warnings);

/// The warning for a counter file that begins with `bytes`: given when a LF
/// not ended by a CR, or a TAB, stands between two numbers of one field.
/// None for other faults, nor for `bytes` of 64 or more (not all of a tiny
/// file).
std::optional<Warning> counterFileWarning(std::string_view bytes);

}  // namespace ry
