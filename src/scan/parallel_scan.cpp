#include "scan/parallel_scan.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "platform/system.h"

namespace ry {
namespace {

// A scan of one stretch of mapped bytes, as a guarded read: plain data
// (see GuardedWork), the state reached through a pointer.
struct StretchJob {
    const char* bytes;
    std::size_t size;
    const ScanRequest* request;
    LineScanState* state;
    ScanResult result;
};

void scanStretch(StretchJob& job) {
    job.result = scanLines(job.bytes, job.size, *job.request, *job.state);
}

ScanResult scanAlone(MappedInput& input, const char* bytes, std::size_t size,
                     const ScanRequest& request, LineScanState& state) {
    StretchJob job{bytes, size, &request, &state, {ScanStop::BlockDone, 0}};
    guarded<StretchJob, scanStretch>(input, bytes, size, job);
    return job.result;
}

// The cuts of a window into pieces, found in a guarded read too: they are
// looked for in the mapped bytes. `lead` is where the pieces start: after a
// short first stretch for a scan that stops at a count, else 0.
struct PlanJob {
    const char* bytes;
    std::size_t size;
    std::size_t pieceSize;
    bool withLead;
    std::size_t lead;
    std::size_t* cuts;  // room for maxCuts of the bytes after `lead`
    std::size_t cutCount;
};

void planPieces(PlanJob& job) {
    job.lead =
        job.withLead ? certainLineStart(job.bytes, job.size, job.pieceSize / 16, job.size) : 0;
    const std::size_t rest = job.size - job.lead;
    job.cutCount = cutIntoPieces(job.bytes + job.lead, rest, job.pieceSize,
                                 {job.cuts, maxCuts(job.size, job.pieceSize)});
}

struct Piece {
    LineScanState end;   // the state after the piece, `found` counting its own lines
    bool plain = false;  // passed over whole, with no stop and no error
    bool done = false;
};

// The scan from the front, a stretch at a time, each its own guarded read:
// where the pieces could not be planned, a page that cannot be read fails
// the scan only where a scan from the front meets it.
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

std::size_t maxCuts(std::size_t size, std::size_t pieceSize) {
    return size / pieceSize + 2;
}

std::size_t cutIntoPieces(const char* bytes, std::size_t size, std::size_t pieceSize,
                          std::span<std::size_t> cuts) {
    std::size_t count = 0;
    cuts[count++] = 0;
    std::size_t from = pieceSize;
    while (from < size) {
        const std::size_t to = size - from > pieceSize ? from + pieceSize : size;
        const std::size_t start = certainLineStart(bytes, size, from, to);
        if (start == 0) {
            from = to;  // no line start here: the piece before grows
            continue;
        }
        cuts[count++] = start;
        from = start + pieceSize;
    }
    cuts[count++] = size;
    return count;
}

namespace {

// What the threads share while they count the pieces. Every piece is counted
// from its own start: the first from the state carried in, the others from a
// line start. The pieces that are done are added up in order as they come;
// the first that stops the scan, or that reaches the count, ends the handing
// out of pieces.
struct Counting {
    MappedInput& input;
    const char* rest;
    const std::size_t* cuts;
    std::size_t count;
    const ScanRequest& request;
    std::vector<Piece> pieces;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> settled{false};
    std::mutex merging;
    std::size_t merged = 0;
    LineScanState after;  // the state after the pieces merged so far
    LineScanState first;  // the first piece's start: the state carried in, nothing found yet
};

// Adds the pieces done in order to `after`, up to the first not done or the
// first that stops the scan. Called under `merging`.
void mergeDone(Counting& c) {
    while (c.merged < c.count && c.pieces[c.merged].done) {
        const Piece& p = c.pieces[c.merged];
        if (!p.plain || c.request.limit - c.after.found <= p.end.found) {
            c.settled = true;
            return;
        }
        if (c.merged == 0) {
            const std::uint64_t carried = c.after.found;
            c.after = p.end;
            c.after.found += carried;
        } else {
            appendPiece(c.after, p.end);
        }
        ++c.merged;
    }
}

// One thread's share: pieces taken in turn until none is left or the scan is settled.
void countPieces(Counting& c) {
    ScanRequest whole = c.request;
    whole.limit = kNoLimit;
    while (!c.settled.load(std::memory_order_relaxed)) {
        const std::size_t i = c.next.fetch_add(1);
        if (i >= c.count) return;
        LineScanState s = i == 0 ? c.first : LineScanState{};
        bool plain = false;
        try {
            plain =
                scanAlone(c.input, c.rest + c.cuts[i], c.cuts[i + 1] - c.cuts[i], whole, s).stop ==
                ScanStop::BlockDone;
        } catch (...) {
            // Settled below, by a scan from the state before the piece.
        }
        std::lock_guard<std::mutex> lock(c.merging);
        c.pieces[i] = {s, plain, true};
        mergeDone(c);
    }
}

// The pieces from `from` on, one after the other from the state `state`:
// the scan stops in one of them, or meets there what the threads could not
// pass over.
ScanResult scanPiecesInTurn(MappedInput& input, const char* bytes, const std::size_t* cuts,
                            std::size_t from, std::size_t count, const ScanRequest& request,
                            LineScanState& state) {
    for (std::size_t i = from; i < count; ++i) {
        const ScanResult step =
            scanAlone(input, bytes + cuts[i], cuts[i + 1] - cuts[i], request, state);
        if (step.stop != ScanStop::BlockDone) return {step.stop, cuts[i] + step.consumed};
    }
    return {ScanStop::BlockDone, cuts[count]};
}

}  // namespace

ScanResult scanLinesInPieces(MappedInput& input, const char* bytes, std::size_t size,
                             const ScanRequest& request, LineScanState& state,
                             const PieceSplit& split) {
    if (state.found >= request.limit) return {ScanStop::Limit, 0};
    if (split.threads < 2) return scanAlone(input, bytes, size, request, state);
    // A scan that stops at a count may stop early: a short first stretch
    // alone, before any thread is started.
    std::vector<std::size_t> cuts(maxCuts(size, split.pieceSize));
    PlanJob plan{bytes, size, split.pieceSize, request.limit != kNoLimit, 0, cuts.data(), 0};
    try {
        guarded<PlanJob, planPieces>(input, bytes, size, plan);
    } catch (const RunError& e) {
        if (e.hint() != Hint::LibraryChanged) throw;
        return scanInStretches(input, bytes, size, request, state, split.pieceSize);
    }
    const std::size_t base = plan.lead;
    if (base > 0) {
        const ScanResult lead = scanAlone(input, bytes, base, request, state);
        if (lead.stop != ScanStop::BlockDone) return lead;
    }
    const char* rest = bytes + base;
    const std::size_t count = plan.cutCount - 1;
    if (count >= 2) {
        LineScanState first = state;
        first.found = 0;
        Counting c{input, rest,    cuts.data(), count, request, std::vector<Piece>(count),
                   {0},   {false}, {},          0,     state,   first};
        runOnThreads(static_cast<unsigned>(std::min<std::size_t>(split.threads, count)),
                     [&c] { countPieces(c); });
        state = c.after;
        const ScanResult end =
            scanPiecesInTurn(input, rest, cuts.data(), c.merged, count, request, state);
        return {end.stop, base + end.consumed};
    }
    const ScanResult end = scanAlone(input, rest, size - base, request, state);
    return {end.stop, base + end.consumed};
}

}  // namespace ry
