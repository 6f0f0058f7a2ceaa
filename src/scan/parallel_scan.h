#pragma once
// Passing over the lines of a large file mapped into memory: how (a window
// at a time, on how many threads, or on one from the front where the file
// would come from the disk) and where the file's reads go on from after it.
//
// A large window is passed over on several threads. The window is cut into
// pieces at bytes that certainly start a line, whatever
// came before; every piece is counted on its own, and the counts are added
// up in order. The piece in which the scan stops (the wanted count is
// reached, the byte 26 stands, a line grows too long or a page cannot be
// read) is scanned again on its own from the state the pieces before it
// leave, so the result is exactly that of one scan from the front.

#include <cstddef>
#include <cstdint>
#include <string>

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

/// How a large file is passed over (passMapped): through a memory
/// mapping, a window at a time, and for a very large one in pieces on
/// several threads. A file that is mostly not in memory is read as any
/// other. Tests make the sizes small.
struct MappedReading {
    std::uint64_t mapFrom = std::uint64_t{1} << 20;  // files of this length or more are mapped
    // On 64 bits a library of up to 4 GiB is one window: one start of the
    // threads, and no window unmapped while the next is scanned.
    std::size_t window = sizeof(void*) >= 8 ? static_cast<std::size_t>(std::uint64_t{4} << 30)
                                            : std::size_t{64} << 20;
    std::uint64_t threadsFrom = std::uint64_t{64} << 20;  // what is left to pass over, at least
    // Small enough that a scan that stops at a count waits little for the
    // pieces under way past it, and scans little of its last piece again.
    std::size_t piece = std::size_t{2} << 20;
    unsigned threads = 0;  // 0: as many as there are processors to run on, up to a limit
};

/// Where a pass over a mapped file stopped.
struct MappedPass {
    ScanStop stop;
    std::uint64_t offset;  // after the bytes passed over: the file's next read starts there
};

/// Passes over the lines of `file` from `offset` (the end of what was read of
/// it so far, at a line start) on, mapped, as `how` says, adding them to
/// `state`; the file's next read then starts where the pass stopped. Where
/// the pass starts at the file's start and `head` is empty, `head` gets the
/// file's first `headLength` bytes. Passes over nothing (BlockDone at
/// `offset`) where the file cannot be mapped or is shorter than `how.mapFrom`.
/// Errors as scanLines and the guarded reads raise them.
MappedPass passMapped(InputFile& file, std::uint64_t offset, std::string& head,
                      std::size_t headLength, const ScanRequest& request, LineScanState& state,
                      const MappedReading& how);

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
