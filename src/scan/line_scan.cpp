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

std::size_t scanChunksPortable(const char* bytes, std::size_t size, char wanted,
                               std::uint64_t limit, std::size_t maxLine, LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

BlockCount countBlockPortable(const char* bytes, std::size_t size, char wanted,
                              bool watchHighBytes) {
    return countBlock(bytes, size, wanted, watchHighBytes);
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
        if ((b & 0xC0) != 0x80) {
            // Not UTF-8 after all: no sequence is under way any more (the
            // fast path takes only text with none under way).
            notes.notUtf8 = true;
            notes.utf8Pending = 0;
            return;
        }
        notes.utf8Code = (notes.utf8Code << 6) | (b & 0x3Fu);
        if (--notes.utf8Pending == 0) {
            ++notes.multiByteSequences;
            const std::uint32_t c = notes.utf8Code;
            if ((c >= 0xA0 && c <= 0xFF) || (c >= 0x800 && c != 0xFEFF)) ++notes.textSequences;
        }
        return;
    }
    if (b < 0x80) return;
    if (b >= 0xC2 && b <= 0xDF) {
        notes.utf8Pending = 1;
        notes.utf8Code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        notes.utf8Pending = 2;
        notes.utf8Code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        notes.utf8Pending = 3;
        notes.utf8Code = b & 0x07u;
    } else {
        notes.notUtf8 = true;
    }
}

void endLine(LineScanState& s) {
    LineNotes& notes = s.notes;
    ++s.lines;
    if (s.lineLength == 1 && s.lineIsWanted) {
        ++s.found;
        notes.foundLine = s.lines;
    } else if (notes.lineShape == 2) {
        if (notes.lookalikes < notes.firstLookalikes.size()) {
            notes.firstLookalikes[notes.lookalikes] = s.lines;
        }
        ++notes.lookalikes;
    }
    if (s.lineLength >= kWideLine && notes.wideLines++ == 0) notes.firstWideLine = s.lines;
    s.lineLength = 0;
    s.lineIsWanted = false;
    notes.lineShape = 0;
}

std::uint8_t shapeWith(std::uint8_t shape, char b, char wanted) {
    if (b == ' ' || b == '\t') return shape == 0 ? 1 : shape;
    if (b == wanted) return shape == 3 ? 3 : 2;
    return 3;
}

// The rules of reading a line, one byte at a time, from `from` on, for at
// most `count` bytes (a chunk the fast path left alone).
ScanStop scanByteByByte(const char* bytes, std::size_t from, std::size_t count, char wanted,
                        std::uint64_t limit, std::size_t maxLine, LineScanState& s,
                        std::size_t& consumed) {
    std::size_t i = from;
    const std::size_t end = from + count;
    s.bytesByRules += count;
    for (; i < end; ++i) {
        const char b = bytes[i];
        if (s.pendingLineFeed) {
            s.pendingLineFeed = false;
            if (b == 10) continue;
        }
        if (b == 26) {
            consumed = i;
            return ScanStop::EndMark;
        }
        if (!s.notes.notUtf8) noteUtf8(s.notes, static_cast<unsigned char>(b));
        if (b == 13 && !s.afterLineFeed) {
            endLine(s);
            s.pendingLineFeed = true;
            if (s.found >= limit) {
                consumed = i + 1;
                return ScanStop::Limit;
            }
            continue;
        }
        if (b == 0) continue;  // NUL vanishes; a LF before it still counts as last
        if (s.lineLength >= maxLine) throw RunError(code::kIllegalFunctionCall);
        ++s.lineLength;
        s.lineIsWanted = s.lineLength == 1 && b == wanted;
        s.afterLineFeed = b == 10;
        if (b == 10 && s.notes.loneLineFeeds++ == 0) s.notes.firstLoneLineFeed = s.lines + 1;
        s.notes.lineShape = shapeWith(s.notes.lineShape, b, wanted);
    }
    consumed = i;
    return ScanStop::BlockDone;
}

}  // namespace

void endLines(LineScanState& state) {
    if (state.lineLength > 0) endLine(state);
    if (state.notes.utf8Pending != 0) state.notes.notUtf8 = true;
    state.afterLineFeed = false;
    state.pendingLineFeed = false;
}

void appendPiece(LineScanState& state, const LineScanState& piece) {
    const std::uint64_t before = state.lines;
    LineNotes& notes = state.notes;
    const LineNotes& more = piece.notes;
    if (more.foundLine != 0) notes.foundLine = before + more.foundLine;
    if (notes.loneLineFeeds == 0 && more.loneLineFeeds != 0)
        notes.firstLoneLineFeed = before + more.firstLoneLineFeed;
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
    if (!notes.notUtf8) {
        notes.multiByteSequences += more.multiByteSequences;
        notes.textSequences += more.textSequences;
    }
    notes.notUtf8 = notes.notUtf8 || more.notUtf8;
    notes.utf8Pending = more.utf8Pending;
    notes.utf8Code = more.utf8Code;
    notes.lineShape = more.lineShape;
    state.found += piece.found;
    state.lines += piece.lines;
    state.lineLength = piece.lineLength;
    state.lineIsWanted = piece.lineIsWanted;
    state.afterLineFeed = piece.afterLineFeed;
    state.pendingLineFeed = piece.pendingLineFeed;
    state.bytesByRules += piece.bytesByRules;
}

ScanStop scanLinesExactly(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                          std::size_t maxLine, LineScanState& state, std::size_t& consumed) {
    if (state.found >= limit) {
        consumed = 0;
        return ScanStop::Limit;
    }
    return scanByteByByte(bytes, 0, size, wanted, limit, maxLine, state, consumed);
}

ScanStop scanLines(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                   std::size_t maxLine, LineScanState& state, std::size_t& consumed) {
    if (state.found >= limit) {
        consumed = 0;
        return ScanStop::Limit;
    }
    const detail::Scanner& fast = *detail::activeScanner();
    std::size_t at = 0;
    while (at < size) {
        if (state.pendingLineFeed && state.lineLength == 0) {
            // The LF of a CR LF line end.
            state.pendingLineFeed = false;
            if (bytes[at] == 10 && ++at == size) break;
        }

        // At a line start, a whole block up to the last CR of a window, if it
        // is clean and holds fewer wanted lines than are still to be found.
        std::size_t slowEnd = 0;
        if (state.lineLength == 0 && !state.afterLineFeed && state.notes.utf8Pending == 0 &&
            size - at >= kMinBlock && kWindow <= maxLine) {
            const std::size_t window = size - at < kWindow ? size - at : kWindow;
            const char* first = bytes + at;
            const char* last = first + window;
            while (last != first && last[-1] != 13) --last;
            if (last != first) {
                const std::size_t end = static_cast<std::size_t>(last - bytes);
                if (end - at >= kMinBlock) {
                    const detail::BlockCount block =
                        fast.blocks(bytes + at, end - at, wanted, !state.notes.notUtf8);
                    if (block.clean && limit - state.found > block.found) {
                        if (block.foundLine != 0) {
                            state.notes.foundLine = state.lines + block.foundLine;
                        }
                        state.lines += block.lines;
                        state.found += block.found;
                        state.pendingLineFeed = true;
                        at = end;
                        continue;
                    }
                    slowEnd = end;
                }
            }
        }
        if (slowEnd == 0) {
            // Otherwise up to the end of the current line, where a block may start.
            const void* nextCr = std::memchr(bytes + at, 13, size - at);
            slowEnd = nextCr
                          ? static_cast<std::size_t>(static_cast<const char*>(nextCr) - bytes) + 1
                          : size;
        }

        // Chunk by chunk, and what the chunks leave by the exact rules.
        while (at < slowEnd) {
            at += fast.chunks(bytes + at, slowEnd - at, wanted, limit, maxLine, state);
            if (at == slowEnd) break;
            const std::size_t count = slowEnd - at < 64 ? slowEnd - at : 64;
            const ScanStop stop =
                scanByteByByte(bytes, at, count, wanted, limit, maxLine, state, at);
            if (stop != ScanStop::BlockDone) {
                consumed = at;
                return stop;
            }
        }
    }
    consumed = at;
    return ScanStop::BlockDone;
}

}  // namespace ry
