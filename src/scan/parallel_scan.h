#pragma once
// Passing over the lines of a window of a file mapped into memory on
// several threads (file_pass.h decides when).
//
// The window is cut into pieces at bytes that certainly start a line,
// whatever came before; every piece is counted on its own, and the counts
// are added up in order. The piece in which the scan stops (the wanted
// count is reached, the byte 26 stands, a line grows too long or a page
// cannot be read) is scanned again on its own from the state the pieces
// before it leave, so the result is exactly that of one scan from the front.

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "scan/line_scan.h"

namespace ry {

/// The first byte at or after `from`, and before `to`, that certainly starts
/// a line: the one after a CR (and after the LF of a CR LF) whose byte before
/// is none of LF, NUL and 26. Such a CR ends a line whatever came before it:
/// no text LF can stand right before it. 0 when there is none (`from` > 0).
std::size_t certainLineStart(const char* bytes, std::size_t size, std::size_t from, std::size_t to);

/// Where piece `index` of `bytes[0, size)` cut into pieces of about
/// `pieceSize` bytes starts: 0 for the first; for another, the certain line
/// start of certainLineStart over its stretch [index × pieceSize,
/// (index + 1) × pieceSize) (at most the stretch's end), or 0 when there is
/// none: the stretch then belongs to the piece before. A piece ends where
/// the next one that has a start begins. Guarded code (see GuardedWork).
std::size_t pieceStart(const char* bytes, std::size_t size, std::size_t pieceSize,
                       std::size_t index);

/// How a window is cut for its threads.
struct PieceSplit {
    std::size_t pieceSize;  // about this many bytes a piece
    unsigned threads;       // counted on up to this many threads
};

/// `scanLines` over `bytes[0, size)` of the window of `input`, in pieces
/// counted on several threads as `split` says; each thread finds the bounds
/// of the pieces it takes. Every touch of the mapped bytes, the search for
/// those bounds included, is a guarded read of `input`.
/// Same results, same errors; a page that cannot be read throws as the
/// guarded read does, where a scan from the front would meet it.
ScanResult scanLinesInPieces(MappedInput& input, const char* bytes, std::size_t size,
                             const ScanRequest& request, LineScanState& state,
                             const PieceSplit& split);

}  // namespace ry
