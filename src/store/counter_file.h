#pragma once
// Reading and writing the counter file. Its values are read as every number of the
// program is read, one field after another; this part adds what the
// operator needs to hear when that goes wrong: which file, what was missing,
// how to make the file anew, and a warning when the file's separators are
// ones that the reading passes over, so that two values became one (the
// file typed on a Unix system, `printf '1\n0\n'`, is read as 10).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/warning.h"
#include "platform/shell.h"

namespace ry {

class Channels;

/// What reading the counter file found.
struct CounterFile {
    std::string name;             // as the board spells it
    std::array<float, 2> values;  // the values read; the rest 0
    std::string head;             // the first bytes read: all of a tiny file
};

/// Opens the counter file on `channel`, reads its first `count` values (1 or
/// 2) and closes it. A missing or short file raises its error with the hint
/// to create the file; when the reading fails on a file whose values run
/// together, the warning for it (counterFileWarning, the file unchanged) is
/// added to `warnings`.
CounterFile readCounterFile(Channels& channels, int channel, int count, Warnings& warnings);

/// What a run wrote to the counter file it had read.
struct CounterRewrite {
    float currentQuote;
    float quoteCount;
    bool counted;  // by counting the quotes, which keeps the first value as read
};

/// Writes the two values of `rewrite` to the counter file, open for output
/// on `channel`, and closes it (the run's changes then take its place with
/// the rest).
void writeCounterFile(Channels& channels, int channel, const CounterRewrite& rewrite);

/// Adds the warning about the counter file `counter` that counterFileWarning
/// gives, if any, to `warnings`: after `rewrite`, or with the file left as
/// it was (std::nullopt).
void warnAboutCounterFile(const CounterFile& counter, const std::optional<CounterRewrite>& rewrite,
                          Warnings& warnings);

/// The warning for a counter file that began with `bytes`, given when a LF
/// not ended by a CR, or a TAB, stands between two numbers of one field, so
/// that they were read as one. With `rewrite` the run has since written the
/// file anew, and the advice is what the operator meant, given what it now
/// holds; without, the file is as it was. None for other faults, nor for
/// `bytes` of 64 or more (not all of a tiny file).
std::optional<Warning> counterFileWarning(std::string_view name, std::string_view bytes,
                                          Shell shell,
                                          const std::optional<CounterRewrite>& rewrite);

/// The warning for a counter file that counts no quote (`quoteCount` below
/// 1): every run then publishes quote 1. None otherwise.
std::optional<Warning> noQuotesWarning(std::string_view name, float quoteCount);

}  // namespace ry
