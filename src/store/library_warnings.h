#pragma once
// What the operator is told about a quote library whose lines will likely
// not do what its author meant: found by the scan that counts or skips the
// quotes (see LineNotes), worded here.

#include "base/warning.h"
#include "scan/line_scan.h"

namespace ry {

class Channels;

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
