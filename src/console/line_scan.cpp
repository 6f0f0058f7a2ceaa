#include "console/line_scan.h"

#include "platform/run_error.h"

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

ChunkScanner& activeChunkScanner() {
#if defined(__x86_64__)
    static ChunkScanner scanner = hasAvx2() ? scanChunksAvx2 : scanChunksSse2;
#else
    static ChunkScanner scanner = scanChunksPortable;
#endif
    return scanner;
}

}  // namespace detail

const char* lineScanKind() {
    const detail::ChunkScanner s = detail::activeChunkScanner();
    if (s == detail::scanChunksAvx2) return "avx2";
    if (s == detail::scanChunksSse2) return "sse2";
    return "portable";
}

namespace {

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
    const detail::ChunkScanner fast = detail::activeChunkScanner();
    std::size_t at = 0;
    while (at < size) {
        at += fast(bytes + at, size - at, wanted, limit, maxLine, state);
        if (at == size) break;
        // One chunk (or the short rest) by the exact rules, then fast again.
        const std::size_t count = size - at < 64 ? size - at : 64;
        const ScanStop stop = exactly(bytes, at, count, wanted, limit, maxLine, state, at);
        if (stop != ScanStop::BlockDone) {
            consumed = at;
            return stop;
        }
    }
    consumed = at;
    return ScanStop::BlockDone;
}

}  // namespace ry
