#include "scan/parallel_scan.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/quote_store.h"
#include "platform/system.h"

namespace ry {
namespace {

// One scan from the front of `bytes[0, size)`, its reads guarded. (The
// arguments travel as one reference, which the guard's std::function holds
// without taking memory for it.)
ScanStop scanAlone(MappedInput& input, const char* bytes, std::size_t size, char wanted,
                   std::uint64_t limit, std::size_t maxLine, LineScanState& state,
                   std::size_t& consumed) {
    struct Scan {
        const char* bytes;
        std::size_t size;
        char wanted;
        std::uint64_t limit;
        std::size_t maxLine;
        LineScanState& state;
        std::size_t& consumed;
        ScanStop stop;
    } scan{bytes, size, wanted, limit, maxLine, state, consumed, ScanStop::BlockDone};
    input.guardedRead(bytes, size, [&scan] {
        scan.stop = scanLines(scan.bytes, scan.size, scan.wanted, scan.limit, scan.maxLine,
                              scan.state, scan.consumed);
    });
    return scan.stop;
}

struct Piece {
    LineScanState end;   // the state after the piece, `found` counting its own lines
    bool plain = false;  // passed over whole, with no stop and no error
    bool done = false;
};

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

std::vector<std::size_t> cutIntoPieces(const char* bytes, std::size_t size, std::size_t pieceSize) {
    std::vector<std::size_t> cuts{0};
    std::size_t from = pieceSize;
    while (from < size) {
        const std::size_t to = size - from > pieceSize ? from + pieceSize : size;
        const std::size_t start = certainLineStart(bytes, size, from, to);
        if (start == 0) {
            from = to;  // no line start here: the piece before grows
            continue;
        }
        cuts.push_back(start);
        from = start + pieceSize;
    }
    cuts.push_back(size);
    return cuts;
}

ScanStop scanLinesInPieces(MappedInput& input, const char* bytes, std::size_t size, char wanted,
                           std::uint64_t limit, std::size_t maxLine, LineScanState& state,
                           std::size_t& consumed, std::size_t pieceSize, unsigned threads) {
    if (state.found >= limit) {
        consumed = 0;
        return ScanStop::Limit;
    }
    std::size_t base = 0;
    if (limit != kNoLimit && threads > 1) {
        // A scan that stops at a count may stop early: a short first stretch
        // alone, before any thread is started.
        const std::size_t lead = certainLineStart(bytes, size, pieceSize / 16, size);
        if (lead > 0) {
            const ScanStop stop =
                scanAlone(input, bytes, lead, wanted, limit, maxLine, state, consumed);
            if (stop != ScanStop::BlockDone) return stop;
            base = lead;
        }
    }
    const char* rest = bytes + base;
    const std::size_t restSize = size - base;
    const std::vector<std::size_t> cuts = threads > 1 ? cutIntoPieces(rest, restSize, pieceSize)
                                                      : std::vector<std::size_t>{0, restSize};
    const std::size_t count = cuts.size() - 1;
    if (count < 2) {
        const ScanStop stop =
            scanAlone(input, rest, restSize, wanted, limit, maxLine, state, consumed);
        consumed += base;
        return stop;
    }

    // Every piece is counted from its own start: the first from the state
    // carried in, the others from a line start. The pieces that are done are
    // added up in order as they come; the first that stops the scan, or
    // that reaches the count, ends the handing out of pieces.
    std::vector<Piece> pieces(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> settled{false};
    std::mutex merging;
    std::size_t merged = 0;
    // The state after the pieces merged so far; the first piece goes on
    // from the state carried in, every other one starts afresh.
    LineScanState after = state;
    LineScanState first = state;
    first.found = 0;

    const auto work = [&] {
        while (!settled.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            LineScanState s = i == 0 ? first : LineScanState{};
            bool plain = false;
            try {
                std::size_t used = 0;
                plain = scanAlone(input, rest + cuts[i], cuts[i + 1] - cuts[i], wanted, kNoLimit,
                                  maxLine, s, used) == ScanStop::BlockDone;
            } catch (...) {
                // Settled below, by a scan from the state before the piece.
            }
            std::lock_guard<std::mutex> lock(merging);
            pieces[i] = {s, plain, true};
            while (merged < count && pieces[merged].done) {
                const Piece& p = pieces[merged];
                if (!p.plain || limit - after.found <= p.end.found) {
                    settled = true;
                    break;
                }
                if (merged == 0) {
                    const std::uint64_t carried = after.found;
                    after = p.end;
                    after.found += carried;
                } else {
                    appendPiece(after, p.end);
                }
                ++merged;
            }
        }
    };
    runOnThreads(static_cast<unsigned>(std::min<std::size_t>(threads, count)), work);

    state = after;
    if (merged == count) {
        consumed = size;
        return ScanStop::BlockDone;
    }
    // The scan stops in piece `merged`, or it meets there what the threads
    // could not pass over: on from that piece's start, a piece at a time.
    for (std::size_t i = merged; i < count; ++i) {
        const std::size_t from = base + cuts[i];
        const ScanStop stop = scanAlone(input, bytes + from, cuts[i + 1] - cuts[i], wanted, limit,
                                        maxLine, state, consumed);
        consumed += from;
        if (stop != ScanStop::BlockDone) return stop;
    }
    consumed = size;
    return ScanStop::BlockDone;
}

}  // namespace ry
