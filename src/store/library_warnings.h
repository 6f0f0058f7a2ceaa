#pragma once
// What the operator is told about a quote library whose lines will likely
// not do what its author meant: found by the scan that counts or skips the
// quotes (see LineNotes), worded here.

#include <cstdint>

#include "base/warning.h"
#include "scan/line_scan.h"

namespace ry {

class Channels;

/// Lines this long or longer cannot be centred on an 80-column line.
inline constexpr std::uint32_t kUncentredLine = 79;

/// What a scan of the whole library notes for the warnings: lines that
/// cannot be centred, lines that look like separators, and whether the text
/// is UTF-8.
inline constexpr LineWatch kLibraryWatch{kUncentredLine, true, true};

/// The warnings about a library `scan` has passed over whole, as quote
/// counting does: no separator at all, LF line ends, UTF-8 text, lines
/// after the last separator, lines that look like separators, lines too
/// long to centre.
void warnAboutLibrary(const LineScanState& scan, Warnings& warnings);

/// The warnings that explain why a scan of the library raised an error or
/// found no quote: no separator, LF line ends, lines that look like
/// separators.
void warnAboutFailedScan(const LineScanState& scan, Warnings& warnings);

/// After a run failed with `errorCode` while reading the library: reads it
/// once more on `channel` and adds the warnings of warnAboutFailedScan.
/// Never raises an error of its own.
void explainLibraryFailure(Channels& channels, int channel, int errorCode, Warnings& warnings);

}  // namespace ry
