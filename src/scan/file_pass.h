#pragma once
// Passing over the lines of a file open for reading, from where its reader
// stands, as one pass: first what the reader's buffer holds and has not
// used, then the rest of the file, either read into that buffer a block at
// a time or, for a large file in memory, mapped a window at a time and
// passed over on several threads (parallel_scan.h). The reads go on from
// where the pass stopped, so the reader's next line is the one after it.
// How the rest is passed (read or mapped, the windows, the threads, whether
// the file is in memory) is decided here; the system's part (mapping,
// residency, the guarded reads, threads) is the file layer's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "scan/line_scan.h"

namespace ry {

/// A reader's buffer over a file: the bytes read and not yet used are
/// `bytes[position, length)`; the file's next read starts at `offset`.
struct ReadBuffer {
    static constexpr std::size_t kSize = std::size_t{1} << 18;
    static constexpr std::size_t kHeadLength = 64;

    std::unique_ptr<char[]> bytes;  // kSize of them
    std::size_t length = 0;
    std::size_t position = 0;
    std::uint64_t offset = 0;  // of the end of the buffer in the file
    bool ended = false;        // the file is exhausted, or its byte 26 was met
    std::string head;          // the file's first bytes read, up to kHeadLength
};

/// Reads the file's next block into `buffer`, in place of what it held;
/// false, reading nothing, at the end of the file or once `ended`. Errors
/// as InputFile::read raises them.
bool refill(InputFile& file, ReadBuffer& buffer);

/// How a large file is passed over: through a memory mapping, a window at
/// a time, and for a very large one in pieces on several threads. A file
/// that is mostly not in memory is read as any other. Tests make the sizes
/// small.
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
    // A skip (a pass that stops at a count) maps, and looks at the residency
    // of, about twice the bytes that the wanted lines seen before say it
    // needs, and at least this many; each window after it twice the one
    // before, up to `window`.
    std::size_t leastSkipWindow = std::size_t{16} << 20;
};

/// Passes over the lines of `file` from `buffer`'s position on, as scanLines
/// does with `request`, adding them to `state`, until the wanted count is
/// reached (the reader then stands after the line end of the last wanted
/// line, its LF included) or the data ends (the line still open then counts:
/// see endLines; `buffer` is `ended` at the byte 26). Raises
/// `code::kIllegalFunctionCall` for a long line, with `state` holding what
/// came before it; the read errors as refill raises them; and a mapped page
/// that cannot be read as the guarded reads raise it (Hint::LibraryChanged).
ScanStop passFile(InputFile& file, ReadBuffer& buffer, const ScanRequest& request,
                  LineScanState& state, const MappedReading& how);

}  // namespace ry
