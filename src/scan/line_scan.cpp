#include "scan/line_scan.h"

#include <algorithm>
#include <cstring>

#include "base/run_error.h"

#include "scan/line_scan_chunks.inc"

namespace {

inline Masks chunkMasks(const char* p, char wanted) {
    Masks m{0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char b = p[i];
        if (b == 13) m.cr |= bit;
        if (b == 10) m.lf |= bit;
        if (b == wanted) m.wanted |= bit;
        if (b == 0 || b == 26) m.rare |= bit;
        if (static_cast<unsigned char>(b) >= 128) m.high |= bit;
        if (b == ' ' || b == '\t') m.blank |= bit;
    }
    return m;
}

}  // namespace

namespace ry {

namespace detail {

std::size_t scanChunksPortable(const char* bytes, std::size_t size, const ScanRequest& request,
                               LineScanState& state) {
    return scanChunks(bytes, size, request, state);
}

BlockCount countBlockPortable(const char* bytes, std::size_t size, char wanted, bool watchHighBytes,
                              std::uint32_t wideLine) {
    return countBlock(bytes, size, wanted, watchHighBytes, wideLine);
}

const Scanner kPortableScanner = {scanChunksPortable, countBlockPortable, "portable", 0};

}  // namespace detail

namespace {

// Blocks are taken from windows of this size, ending at their last CR; a
// window shorter than the longest line cannot hold a line that is too long.
constexpr std::size_t kWindow = 16384;
constexpr std::size_t kMinBlock = 256;

// Whether `b` leaves the text well-formed UTF-8 so far.
void noteUtf8(LineNotes& notes, unsigned char b) {
    if (notes.utf8Pending != 0) {
        if ((b & 0xC0) == 0x80) {
            if (--notes.utf8Pending == 0) ++notes.multiByteSequences;
        } else {
            // Not UTF-8 after all: no sequence is under way any more (the
            // fast path takes only text with none under way).
            notes.notUtf8 = true;
            notes.utf8Pending = 0;
        }
        return;
    }
    if (b < 0x80) return;
    if (b >= 0xC2 && b <= 0xDF) {
        notes.utf8Pending = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        notes.utf8Pending = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        notes.utf8Pending = 3;
    } else {
        notes.notUtf8 = true;
    }
}

void endLine(LineScanState& s, const LineWatch& watch) {
    LineNotes& notes = s.notes;
    ++s.lines;
    if (s.lineLength == 1 && s.lineIsWanted) {
        ++s.found;
        notes.foundLine = s.lines;
    } else if (notes.lineShape == LineShape::Lookalike) {
        if (notes.lookalikes < notes.firstLookalikes.size()) {
            notes.firstLookalikes[static_cast<std::size_t>(notes.lookalikes)] = s.lines;
        }
        ++notes.lookalikes;
    }
    if (watch.wideLine != 0 && s.lineLength >= watch.wideLine && notes.wideLines++ == 0) {
        notes.firstWideLine = s.lines;
    }
    s.lineLength = 0;
    s.lineIsWanted = false;
    notes.lineShape = LineShape::Empty;
}

LineShape shapeWith(LineShape shape, char b, char wanted) {
    if (b == ' ' || b == '\t') return shape == LineShape::Empty ? LineShape::Blanks : shape;
    if (b == wanted) return shape == LineShape::Other ? LineShape::Other : LineShape::Lookalike;
    return LineShape::Other;
}

// The rules of reading a line, one byte at a time, from `from` on, for at
// most `count` bytes (a chunk the fast path left alone).
ScanResult scanByteByByte(const char* bytes, std::size_t from, std::size_t count,
                          const ScanRequest& r, LineScanState& s) {
    std::size_t i = from;
    const std::size_t end = from + count;
    s.bytesByRules += count;
    for (; i < end; ++i) {
        const char b = bytes[i];
        if (s.pendingLineFeed) {
            s.pendingLineFeed = false;
            if (b == 10) continue;
        }
        if (b == 26) return {ScanStop::EndMark, i};
        if (r.watch.utf8 && !s.notes.notUtf8) noteUtf8(s.notes, static_cast<unsigned char>(b));
        if (b == 13 && !s.afterLineFeed) {
            endLine(s, r.watch);
            s.pendingLineFeed = true;
            if (s.found >= r.limit) return {ScanStop::Limit, i + 1};
            continue;
        }
        if (b == 0) continue;  // NUL vanishes; a LF before it still counts as last
        if (s.lineLength >= r.maxLine) throw RunError(code::kIllegalFunctionCall);
        ++s.lineLength;
        s.lineIsWanted = s.lineLength == 1 && b == r.wanted;
        s.afterLineFeed = b == 10;
        if (b == 10) ++s.notes.loneLineFeeds;
        if (r.watch.lookalikes) s.notes.lineShape = shapeWith(s.notes.lineShape, b, r.wanted);
    }
    return {ScanStop::BlockDone, i};
}

// The end of a clean block of whole lines from `at` (a line start), up to
// the last CR of a window: 0 when there is none.
std::size_t blockEnd(const char* bytes, std::size_t at, std::size_t size) {
    const std::size_t window = size - at < kWindow ? size - at : kWindow;
    const char* first = bytes + at;
    const char* last = first + window;
    while (last != first && last[-1] != 13) --last;
    const std::size_t end = static_cast<std::size_t>(last - bytes);
    return end - at >= kMinBlock ? end : 0;
}

// Passes over the block [at, end) if it is clean and holds fewer wanted
// lines than are still to be found; false, changing nothing, if not.
bool passBlock(const detail::Scanner& fast, const char* bytes, std::size_t at, std::size_t end,
               const ScanRequest& r, LineScanState& state) {
    const bool watchHigh = r.watch.utf8 && !state.notes.notUtf8;
    const detail::BlockCount block =
        fast.blocks(bytes + at, end - at, r.wanted, watchHigh, r.watch.wideLine);
    if (!block.clean || r.limit - state.found <= block.found) return false;
    if (block.foundLine != 0) state.notes.foundLine = state.lines + block.foundLine;
    state.lines += block.lines;
    state.found += block.found;
    state.pendingLineFeed = true;
    return true;
}

// Chunk by chunk from `at` to `end`, and what the chunks leave by the exact rules.
ScanResult passChunks(const detail::Scanner& fast, const char* bytes, std::size_t at,
                      std::size_t end, const ScanRequest& r, LineScanState& state) {
    while (at < end) {
        at += fast.chunks(bytes + at, end - at, r, state);
        if (at == end) break;
        const std::size_t count = end - at < 64 ? end - at : 64;
        const ScanResult step = scanByteByByte(bytes, at, count, r, state);
        if (step.stop != ScanStop::BlockDone) return step;
        at = step.consumed;
    }
    return {ScanStop::BlockDone, at};
}

}  // namespace

void endLines(LineScanState& state, const LineWatch& watch) {
    if (state.lineLength > 0) endLine(state, watch);
    if (state.notes.utf8Pending != 0) state.notes.notUtf8 = true;
    state.afterLineFeed = false;
    state.pendingLineFeed = false;
}

void appendPiece(LineScanState& state, const LineScanState& piece) {
    const std::uint64_t before = state.lines;
    LineNotes& notes = state.notes;
    const LineNotes& more = piece.notes;
    if (more.foundLine != 0) notes.foundLine = before + more.foundLine;
    notes.loneLineFeeds += more.loneLineFeeds;
    if (notes.wideLines == 0 && more.wideLines != 0)
        notes.firstWideLine = before + more.firstWideLine;
    notes.wideLines += more.wideLines;
    const std::size_t slots = notes.firstLookalikes.size();
    std::size_t filled = static_cast<std::size_t>(std::min<std::uint64_t>(notes.lookalikes, slots));
    const auto given = static_cast<std::size_t>(std::min<std::uint64_t>(more.lookalikes, slots));
    for (std::size_t i = 0; i < given && filled < slots; ++i) {
        notes.firstLookalikes[filled++] = before + more.firstLookalikes[i];
    }
    notes.lookalikes += more.lookalikes;
    // Once the text is not UTF-8 its sequences are no longer counted.
    if (!notes.notUtf8) notes.multiByteSequences += more.multiByteSequences;
    notes.notUtf8 = notes.notUtf8 || more.notUtf8;
    notes.utf8Pending = more.utf8Pending;
    notes.lineShape = more.lineShape;
    state.found += piece.found;
    state.lines += piece.lines;
    state.lineLength = piece.lineLength;
    state.lineIsWanted = piece.lineIsWanted;
    state.afterLineFeed = piece.afterLineFeed;
    state.pendingLineFeed = piece.pendingLineFeed;
    state.bytesByRules += piece.bytesByRules;
}

ScanResult scanLinesExactly(const char* bytes, std::size_t size, const ScanRequest& request,
                            LineScanState& state) {
    if (state.found >= request.limit) return {ScanStop::Limit, 0};
    return scanByteByByte(bytes, 0, size, request, state);
}

ScanResult scanLines(const char* bytes, std::size_t size, const ScanRequest& request,
                     LineScanState& state) {
    if (state.found >= request.limit) return {ScanStop::Limit, 0};
    // The fast path finds a wide line only where it holds a chunk's first
    // line end: lines shorter than a chunk are watched byte by byte.
    if (request.watch.wideLine != 0 && request.watch.wideLine < 64) {
        return scanLinesExactly(bytes, size, request, state);
    }
    const detail::Scanner& fast = *detail::activeScanner();
    std::size_t at = 0;
    while (at < size) {
        if (state.pendingLineFeed && state.lineLength == 0) {
            // The LF of a CR LF line end.
            state.pendingLineFeed = false;
            if (bytes[at] == 10 && ++at == size) break;
        }
        // At a line start, a whole block up to the last CR of a window.
        std::size_t slowEnd = 0;
        if (state.lineLength == 0 && !state.afterLineFeed && state.notes.utf8Pending == 0 &&
            size - at >= kMinBlock && kWindow <= request.maxLine) {
            slowEnd = blockEnd(bytes, at, size);
            if (slowEnd != 0 && passBlock(fast, bytes, at, slowEnd, request, state)) {
                at = slowEnd;
                continue;
            }
        }
        if (slowEnd == 0) {
            // Otherwise up to the end of the current line, where a block may start.
            const void* nextCr = std::memchr(bytes + at, 13, size - at);
            slowEnd = nextCr
                          ? static_cast<std::size_t>(static_cast<const char*>(nextCr) - bytes) + 1
                          : size;
        }
        const ScanResult step = passChunks(fast, bytes, at, slowEnd, request, state);
        if (step.stop != ScanStop::BlockDone) return step;
        at = step.consumed;
    }
    return {ScanStop::BlockDone, at};
}

}  // namespace ry
