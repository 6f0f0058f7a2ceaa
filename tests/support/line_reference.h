#pragma once
// Reading a file's lines one by one is the reference for passing over them
// with the fast scanner. Both are run on the in-memory file system, which
// hands out `piece` bytes per read, and what follows is read with readLine.

#include <cstdint>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "scan/line_scan.h"
#include "store/library_warnings.h"

namespace ry::test {

struct LineOutcome {
    std::uint64_t found = 0;        // lines that were exactly "^"
    int error = 0;                  // the code raised while passing, or 100 + the code after
    std::vector<std::string> rest;  // the lines readLine gets afterwards
    bool operator==(const LineOutcome&) const = default;
};

/// Lines read with readLine until `limit` lines "^" were read or the data ends.
LineOutcome byReadLine(const std::string& content, std::uint64_t limit, std::size_t piece);
/// The same with one passLines call; with `how`, files are mapped as it says.
LineOutcome byPassLines(const std::string& content, std::uint64_t limit, std::size_t piece,
                        const MappedReading* how = nullptr);

/// What the scanner knows after passing over `content` handed to it in
/// pieces of `piece` bytes, each at `offset` bytes past a 64-byte boundary:
/// its state, notes included, where it stopped, and the error it raised.
struct ScanOutcome {
    LineScanState state;
    std::size_t consumed = 0;
    int error = 0;
    bool operator==(const ScanOutcome& other) const;
};

/// With the fast scanner (`exact` false) or the byte-by-byte rules; at the
/// end of the data the open line is ended (endLines).
/// Notes what `watch` asks for, by default what the library warnings need.
ScanOutcome scanInPieces(const std::string& content, std::uint64_t limit, std::size_t piece,
                         std::size_t offset, bool exact, const LineWatch& watch = kLibraryWatch);
std::string describe(const ScanOutcome& outcome);

/// The scanner's whole state (notes included) after one passLines call on
/// `content`, or the error it raised; with `how`, files are mapped as it
/// says. `consumed` stays 0.
ScanOutcome passLinesState(const std::string& content, std::uint64_t limit, std::size_t piece,
                           const MappedReading* how = nullptr,
                           const LineWatch& watch = kLibraryWatch);

}  // namespace ry::test
