#include "scan/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "platform/system.h"

namespace ry {
namespace {

// A scan of one stretch of mapped bytes, as a guarded read.
ScanResult scanAlone(MappedInput& input, const char* bytes, std::size_t size,
                     const ScanRequest& request, LineScanState& state) {
    ScanResult result{ScanStop::BlockDone, 0};
    guarded(input, bytes, size, [&] { result = scanLines(bytes, size, request, state); });
    return result;
}

struct Piece {
    LineScanState end;       // the state after the piece, `found` counting its own lines
    std::size_t endsAt = 0;  // where the piece ends
    bool plain = false;      // passed over whole, with no stop and no error
    bool empty = false;      // no line starts in its stretch: it is the piece before's
    bool done = false;
};

// The scan from the front, a stretch at a time, each its own guarded read:
// a page that cannot be read fails the scan only where a scan from the front
// meets it.
ScanResult scanInStretches(MappedInput& input, const char* bytes, std::size_t size,
                           const ScanRequest& request, LineScanState& state, std::size_t stretch) {
    for (std::size_t at = 0; at < size; at += stretch) {
        const std::size_t n = size - at < stretch ? size - at : stretch;
        const ScanResult step = scanAlone(input, bytes + at, n, request, state);
        if (step.stop != ScanStop::BlockDone) return {step.stop, at + step.consumed};
    }
    return {ScanStop::BlockDone, size};
}

}  // namespace

std::size_t certainLineStart(const char* bytes, std::size_t size, std::size_t from,
                             std::size_t to) {
    std::size_t at = from > 1 ? from - 1 : 1;  // the CR may be the byte before `from`
    while (at + 1 < to) {
        const void* cr = std::memchr(bytes + at, 13, to - 1 - at);
        if (!cr) return 0;
        at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
        const char before = bytes[at - 1];
        if (before != 10 && before != 0 && before != 26) {
            const std::size_t start = at + (bytes[at + 1] == 10 ? 2 : 1);
            return start < size ? start : 0;
        }
        ++at;
    }
    return 0;
}

std::size_t pieceStart(const char* bytes, std::size_t size, std::size_t pieceSize,
                       std::size_t index) {
    if (index == 0) return 0;
    const std::size_t from = index * pieceSize;
    if (from >= size) return 0;
    return certainLineStart(bytes, size, from, size - from > pieceSize ? from + pieceSize : size);
}

namespace {

// What the threads share while they count the pieces of a window, from the
// first, which starts where the scan of the window stands (`firstStart`, in
// piece `firstIndex`'s stretch). Every piece is counted from its own start:
// the first from the state carried in, the others from a line start. The
// pieces that are done are added up in order as they come; the first that
// stops the scan, or that reaches the count, ends the handing out of pieces.
// The pieces' stretches are counted from the window's start, as the window
// is from the file's: threads on neighbouring pieces of a size the system's
// page tables divide (2 MiB each on x86-64) then share none of them.
struct Counting {
    MappedInput& input;
    const char* bytes;
    std::size_t size;
    std::size_t pieceSize;
    std::size_t count;  // pieces of the window, those before `firstIndex` included
    std::size_t firstIndex;
    std::size_t firstStart;
    const ScanRequest& request;
    std::vector<Piece> pieces;
    std::atomic<std::size_t> next;
    std::atomic<bool> settled{false};
    std::mutex merging;
    std::size_t merged;      // the pieces before this one are merged
    std::size_t mergedUpTo;  // where they end
    LineScanState after;     // the state after them
    LineScanState first;     // the first piece's start: the state carried in, nothing found yet
};

// Adds the pieces done in order to `after`, up to the first not done or the
// first that stops the scan. Called under `merging`.
void mergeDone(Counting& c) {
    for (; c.merged < c.count && c.pieces[c.merged].done; ++c.merged) {
        const Piece& p = c.pieces[c.merged];
        if (p.empty) continue;
        if (!p.plain || c.request.limit - c.after.found <= p.end.found) {
            c.settled = true;
            return;
        }
        if (c.merged == c.firstIndex) {
            const std::uint64_t carried = c.after.found;
            c.after = p.end;
            c.after.found += carried;
        } else {
            appendPiece(c.after, p.end);
        }
        c.mergedUpTo = p.endsAt;
    }
}

// Where piece `index` starts, found as a guarded read of the bytes it
// looks at (the CR it looks for may be the byte before the stretch, and the
// byte before that CR is looked at too).
std::size_t startOf(Counting& c, std::size_t index) {
    const std::size_t from = index * c.pieceSize;
    const std::size_t looked = from > 2 ? from - 2 : 0;
    const std::size_t to = c.size - from > c.pieceSize ? from + c.pieceSize : c.size;
    std::size_t start = 0;
    guarded(c.input, c.bytes + looked, to - looked,
            [&] { start = pieceStart(c.bytes, c.size, c.pieceSize, index); });
    return start;
}

// Piece `index` counted from its start to the next piece's, found on the way.
Piece countPiece(Counting& c, std::size_t index) {
    Piece p;
    p.done = true;
    const bool first = index == c.firstIndex;
    const std::size_t start = first ? c.firstStart : startOf(c, index);
    if (!first && start == 0) {
        p.empty = true;
        return p;
    }
    p.endsAt = c.size;
    for (std::size_t next = index + 1; next < c.count; ++next) {
        if (const std::size_t s = startOf(c, next); s != 0) {
            p.endsAt = s;
            break;
        }
    }
    ScanRequest whole = c.request;
    whole.limit = kNoLimit;
    p.end = first ? c.first : LineScanState{};
    p.plain = scanAlone(c.input, c.bytes + start, p.endsAt - start, whole, p.end).stop ==
              ScanStop::BlockDone;
    return p;
}

// One thread's share: pieces taken in turn until none is left or the scan is settled.
void countPieces(Counting& c) {
    while (!c.settled.load(std::memory_order_relaxed)) {
        const std::size_t i = c.next.fetch_add(1);
        if (i >= c.count) return;
        Piece p;
        try {
            p = countPiece(c, i);
        } catch (...) {
            // Settled below, by a scan from the state before the piece.
            p.done = true;
        }
        std::lock_guard<std::mutex> lock(c.merging);
        c.pieces[i] = p;
        mergeDone(c);
    }
}

}  // namespace

ScanResult scanLinesInPieces(MappedInput& input, const char* bytes, std::size_t size,
                             const ScanRequest& request, LineScanState& state,
                             const PieceSplit& split) {
    if (state.found >= request.limit) return {ScanStop::Limit, 0};
    if (split.threads < 2) return scanAlone(input, bytes, size, request, state);
    // A scan that stops at a count may stop early: a short first stretch
    // alone, before any thread is started.
    // Where the pieces start: after that stretch, else at 0. (Looked for in
    // the mapped bytes, so in a guarded read too.)
    std::size_t base = 0;
    if (request.limit != kNoLimit) {
        try {
            guarded(input, bytes, size,
                    [&] { base = certainLineStart(bytes, size, split.pieceSize / 16, size); });
        } catch (const RunError& e) {
            if (e.hint() != Hint::LibraryChanged) throw;
            return scanInStretches(input, bytes, size, request, state, split.pieceSize);
        }
    }
    if (base > 0) {
        const ScanResult lead = scanAlone(input, bytes, base, request, state);
        if (lead.stop != ScanStop::BlockDone) return lead;
    }
    const std::size_t count = (size + split.pieceSize - 1) / split.pieceSize;
    const std::size_t firstIndex = base / split.pieceSize;
    if (count - firstIndex < 2) {
        const ScanResult end = scanAlone(input, bytes + base, size - base, request, state);
        return {end.stop, base + end.consumed};
    }
    LineScanState first = state;
    first.found = 0;
    Counting c{.input = input,
               .bytes = bytes,
               .size = size,
               .pieceSize = split.pieceSize,
               .count = count,
               .firstIndex = firstIndex,
               .firstStart = base,
               .request = request,
               .pieces = std::vector<Piece>(count),
               .next = firstIndex,
               .settled = false,
               .merging = {},
               .merged = firstIndex,
               .mergedUpTo = base,
               .after = state,
               .first = first};
    runOnThreads(static_cast<unsigned>(std::min<std::size_t>(split.threads, count - firstIndex)),
                 [&c] { countPieces(c); });
    state = c.after;
    if (c.merged == count) return {ScanStop::BlockDone, size};
    // The scan stops in the piece after those merged, or meets there what the
    // threads could not pass over: from its start on, as a scan from the front.
    const std::size_t from = c.mergedUpTo;
    const ScanResult end =
        scanInStretches(input, bytes + from, size - from, request, state, split.pieceSize);
    return {end.stop, from + end.consumed};
}

}  // namespace ry
