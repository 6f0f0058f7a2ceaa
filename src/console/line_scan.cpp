#include "console/line_scan.h"

#include <cstring>

#include "base/run_error.h"

#include "console/line_scan_chunks.inc"

namespace {

Masks chunkMasks(const char* p, char wanted) {
    Masks m{0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char b = p[i];
        if (b == 13) m.cr |= bit;
        if (b == 10) m.lf |= bit;
        if (b == wanted) m.wanted |= bit;
        if (b == 0 || b == 26) m.rare |= bit;
    }
    return m;
}

// The block counter's operations on one byte at a time.
struct Portable {
    using Vec = std::uint64_t;
    static constexpr std::size_t kWidth = 1;
    static Vec splat(char c) { return static_cast<unsigned char>(c); }
    static Vec load(const char* p) { return static_cast<unsigned char>(*p); }
    static Vec eq(Vec a, Vec b) { return a == b ? 1 : 0; }
    static Vec bitAnd(Vec a, Vec b) { return a & b; }
    static Vec bitOr(Vec a, Vec b) { return a | b; }
    static Vec andNot(Vec a, Vec b) { return ~a & b; }
    static std::uint64_t bits(Vec v) { return v; }
    static Vec countLanes(Vec counts, Vec v) { return counts + v; }
    static std::uint64_t sumLanes(Vec counts) { return counts; }
};

}  // namespace

namespace ry {
namespace {

bool hasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

namespace detail {

std::size_t scanChunksPortable(const char* bytes, std::size_t size, char wanted,
                               std::uint64_t limit, std::size_t maxLine, LineScanState& state) {
    return scanChunks(bytes, size, wanted, limit, maxLine, state);
}

BlockCount countBlockPortable(const char* bytes, std::size_t size, char wanted) {
    return countCleanBlock<Portable>(bytes, size, wanted);
}

const Scanner kPortableScanner = {scanChunksPortable, countBlockPortable, "portable"};

const Scanner*& activeScanner() {
#if defined(__x86_64__)
    static const Scanner* scanner = hasAvx2() ? &kAvx2Scanner : &kSse2Scanner;
#else
    static const Scanner* scanner = &kPortableScanner;
#endif
    return scanner;
}

}  // namespace detail

const char* lineScanKind() {
    return detail::activeScanner()->name;
}

namespace {

// Blocks are taken from windows of this size, ending at their last CR; a
// window shorter than the longest line cannot hold a line that is too long.
constexpr std::size_t kWindow = 16384;
constexpr std::size_t kMinBlock = 256;

// The rules of reading a line, one byte at a time, from `from` on, for at
// most `count` bytes (a chunk the fast path left alone).
ScanStop exactly(const char* bytes, std::size_t from, std::size_t count, char wanted,
                 std::uint64_t limit, std::size_t maxLine, LineScanState& s,
                 std::size_t& consumed) {
    std::size_t i = from;
    const std::size_t end = from + count;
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
        if (b == 13 && !s.afterLineFeed) {
            if (s.lineLength == 1 && s.lineIsWanted) ++s.found;
            s.lineLength = 0;
            s.lineIsWanted = false;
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
    }
    consumed = i;
    return ScanStop::BlockDone;
}

}  // namespace

ScanStop scanLinesExactly(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                          std::size_t maxLine, LineScanState& state, std::size_t& consumed) {
    if (state.found >= limit) {
        consumed = 0;
        return ScanStop::Limit;
    }
    return exactly(bytes, 0, size, wanted, limit, maxLine, state, consumed);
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
        if (state.lineLength == 0 && !state.afterLineFeed && size - at >= kMinBlock &&
            kWindow <= maxLine) {
            const std::size_t window = size - at < kWindow ? size - at : kWindow;
            const char* first = bytes + at;
            const char* last = first + window;
            while (last != first && last[-1] != 13) --last;
            if (last != first) {
                const std::size_t end = static_cast<std::size_t>(last - bytes);
                if (end - at >= kMinBlock) {
                    const detail::BlockCount block = fast.blocks(bytes + at, end - at, wanted);
                    if (block.clean && limit - state.found > block.found) {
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
            slowEnd = nextCr ? static_cast<const char*>(nextCr) - bytes + 1 : size;
        }

        // Chunk by chunk, and what the chunks leave by the exact rules.
        while (at < slowEnd) {
            at += fast.chunks(bytes + at, slowEnd - at, wanted, limit, maxLine, state);
            if (at == slowEnd) break;
            const std::size_t count = slowEnd - at < 64 ? slowEnd - at : 64;
            const ScanStop stop = exactly(bytes, at, count, wanted, limit, maxLine, state, at);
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
