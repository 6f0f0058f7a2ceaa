#include "scan/line_scan.h"

#include <algorithm>
#include <cstring>

#include "base/run_error.h"

#include "scan/line_kernel.inc"

namespace {

// The operations of the fast path without a vector unit known to the
// program: eight bytes at a time in a 64-bit word, whatever the byte order.
struct Bytewise {
    struct Bytes {
        std::uint64_t word[kChunk / 8];  // byte i of each at bits 8i to 8i + 7
    };
    struct Acc {
        std::uint64_t stops = 0;  // the top bit of a byte for a NUL, a 26 or a byte flagged
        std::uint64_t high = 0;   // ... for a byte above 127
    };
    static constexpr bool kCarries = true;
    static constexpr std::uint64_t kOnes = 0x0101010101010101;
    static constexpr std::uint64_t kTops = kOnes * 0x80;

    static Bytes load(const char* p) {
        Bytes b;
        for (unsigned k = 0; k < kChunk / 8; ++k) {
            std::uint64_t w = 0;
            for (unsigned i = 0; i < 8; ++i) {
                w |= std::uint64_t{static_cast<unsigned char>(p[8 * k + i])} << (8 * i);
            }
            b.word[k] = w;
        }
        return b;
    }
    // The top bit of each byte of `w` that is 0.
    static std::uint64_t zeros(std::uint64_t w) { return ~(((w & ~kTops) + ~kTops) | w) & kTops; }
    // The top bits of the bytes as the eight bits of a byte, bit i for byte i.
    static std::uint64_t gathered(std::uint64_t tops) {
        return ((tops >> 7) * 0x0102040810204080) >> 56;
    }
    static std::uint64_t eq(const Bytes& b, char c) {
        const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
        std::uint64_t m = 0;
        for (unsigned k = 0; k < kChunk / 8; ++k) {
            m |= gathered(zeros(b.word[k] ^ pattern)) << (8 * k);
        }
        return m;
    }
    static Acc none() { return {}; }
    template <bool>
    static void note(Acc& acc, const Bytes& b, std::uint64_t lone) {
        acc.stops |= lone;
        for (unsigned k = 0; k < kChunk / 8; ++k) {
            const std::uint64_t w = b.word[k];
            acc.stops |= zeros(w) | zeros(w ^ (kOnes * 26));
            acc.high |= w & kTops;
        }
    }
    template <bool high>
    static bool anyStop(const Acc& acc) {
        return acc.stops != 0 || (high && acc.high != 0);
    }
};

using Ops = BitOps<Bytewise>;

}  // namespace

namespace ry {

namespace detail {

const Scanner kPortableScanner = {passLines<Ops>, "portable", 0};

}  // namespace detail

namespace {

// Whether `b` leaves the text well-formed UTF-8 so far.
void noteUtf8(LineNotes& notes, unsigned char b, const LineWatch& watch) {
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
            if (watch.textCharacter != nullptr && watch.textCharacter(notes.utf8Code)) {
                ++notes.textSequences;
            }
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

void endLine(LineScanState& s, const LineWatch& watch) {
    LineNotes& notes = s.notes;
    ++s.lines;
    if (s.lineLength == 1 && s.lineIsWanted) {
        ++s.found;
        notes.foundLine = s.lines;
        notes.textAfterFound = false;
        notes.lineFeedAfterFound = false;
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
        if (r.watch.utf8 && !s.notes.notUtf8)
            noteUtf8(s.notes, static_cast<unsigned char>(b), r.watch);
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
        if (b == 10 && s.notes.loneLineFeeds++ == 0) s.notes.firstLoneLineFeed = s.lines + 1;
        s.notes.textAfterFound = s.notes.textAfterFound || (b != ' ' && b != '\t' && b != 10);
        s.notes.lineFeedAfterFound = s.notes.lineFeedAfterFound || b == 10;
        if (r.watch.lookalikes) s.notes.lineShape = shapeWith(s.notes.lineShape, b, r.wanted);
    }
    return {ScanStop::BlockDone, i};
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
    if (piece.found > 0) {
        notes.textAfterFound = more.textAfterFound;
        notes.lineFeedAfterFound = more.lineFeedAfterFound;
    } else {
        notes.textAfterFound = notes.textAfterFound || more.textAfterFound;
        notes.lineFeedAfterFound = notes.lineFeedAfterFound || more.lineFeedAfterFound;
    }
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

namespace {

// Where the exact rules take over from `at` when the fast path does not:
// up to the end of the current line.
std::size_t endOfLine(const char* bytes, std::size_t at, std::size_t size) {
    const void* nextCr = std::memchr(bytes + at, 13, size - at);
    return nextCr ? static_cast<std::size_t>(static_cast<const char*>(nextCr) - bytes) + 1 : size;
}

}  // namespace

ScanResult scanLines(const char* bytes, std::size_t size, const ScanRequest& request,
                     LineScanState& state) {
    if (state.found >= request.limit) return {ScanStop::Limit, 0};
    // The fast path finds a wide line only where it holds a chunk's first
    // line end, and a line too long only where it is longer than a group of
    // chunks: shorter lengths are watched byte by byte.
    // A wanted byte with rules of its own is the rules' alone.
    const bool ruledByte =
        request.wanted == 13 || request.wanted == 10 || request.wanted == 0 || request.wanted == 26;
    if ((request.watch.wideLine != 0 && request.watch.wideLine < 64) || request.maxLine < 1024 ||
        ruledByte) {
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
        // At a line start, the fast path as far as it goes; then the exact
        // rules for what it leaves, up to a line end where it may go on.
        std::size_t ruledEnd = 0;
        if (state.lineLength == 0 && !state.afterLineFeed && state.notes.utf8Pending == 0 &&
            size - at >= 64) {
            std::size_t ruled = 0;
            const std::size_t from = at;
            at += fast.pass(bytes + at, size - at, request, state, ruled);
            if (from + ruled > at) ruledEnd = from + ruled;
            if (at == size) break;
        }
        if (ruledEnd == 0) ruledEnd = endOfLine(bytes, at, size);
        const ScanResult step = scanByteByByte(bytes, at, ruledEnd - at, request, state);
        if (step.stop != ScanStop::BlockDone) return step;
        at = step.consumed;
    }
    return {ScanStop::BlockDone, at};
}

}  // namespace ry
