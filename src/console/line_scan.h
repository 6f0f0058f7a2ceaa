#pragma once
// Passing over whole lines at memory speed. Counting the quotes and skipping
// to the wanted one read nearly all of a library only to find the lines that
// are exactly "^"; this scanner finds them without collecting any line,
// keeping every rule of reading a line: CR or CR LF ends a line, a LF on its
// own and a CR right after it are line text, NUL bytes vanish, the byte 26
// ends the data, and a line may not exceed the longest line.
//
// Blocks are looked at 64 bytes at a time with vector compares. A chunk that
// holds a rare byte (NUL, 26, a LF not after a CR), or in which the line
// length limit or the wanted count could be reached, is left to the exact
// byte-by-byte rules, which are the reference the fast path must agree with.

#include <cstddef>
#include <cstdint>

namespace ry {

struct LineScanState {
    std::uint32_t lineLength = 0;  // bytes of the current line so far
    bool lineIsWanted = false;     // the current line so far is exactly the wanted byte
    bool afterLineFeed = false;    // the last byte of the line was a LF (then a CR is text)
    bool pendingLineFeed = false;  // a line just ended with CR: a LF next is part of that end
    std::uint64_t found = 0;       // lines that were exactly the wanted byte
};

enum class ScanStop { BlockDone, Limit, EndMark };

/// Passes over the lines in `bytes[0, size)`, counting in `state.found` the
/// lines that consist of exactly the byte `wanted`, until the block is used
/// up, `limit` such lines have been found (the scan then stands right behind
/// the CR that ended the last one) or the byte 26 is met (not consumed).
/// Stores the bytes consumed in `consumed`. Raises 5 for a line longer than
/// `maxLine` bytes. A line still open when the data ends is the caller's.
ScanStop scanLines(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                   std::size_t maxLine, LineScanState& state, std::size_t& consumed);

/// The same with the byte-by-byte rules only: the reference for tests.
ScanStop scanLinesExactly(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                          std::size_t maxLine, LineScanState& state, std::size_t& consumed);

/// Which vector width the fast path uses on this processor: "avx2", "sse2"
/// or "portable".
const char* lineScanKind();

namespace detail {

/// The fast path over whole 64-byte chunks: returns the bytes consumed (a
/// multiple of 64), stopping before the first chunk it leaves to the exact
/// rules.
using ChunkScanner = std::size_t (*)(const char* bytes, std::size_t size, char wanted,
                                     std::uint64_t limit, std::size_t maxLine,
                                     LineScanState& state);

/// What a clean block holds: a block that starts a line, ends with a CR, and
/// holds no NUL, no 26 and no LF that does not follow a CR. `clean` false
/// says the block is not clean, and `found` is then of no use.
struct BlockCount {
    std::uint64_t found;
    bool clean;
};
using BlockCounter = BlockCount (*)(const char* bytes, std::size_t size, char wanted);

std::size_t scanChunksPortable(const char* bytes, std::size_t size, char wanted,
                               std::uint64_t limit, std::size_t maxLine, LineScanState& state);
BlockCount countBlockPortable(const char* bytes, std::size_t size, char wanted);

/// One variant of the fast path, each compiled for its own instruction set.
struct Scanner {
    ChunkScanner chunks;
    BlockCounter blocks;
    const char* name;
};
extern const Scanner kPortableScanner;
extern const Scanner kSse2Scanner;
extern const Scanner kAvx2Scanner;
/// The variant for this processor; tests may pick another that it supports.
const Scanner*& activeScanner();

}  // namespace detail

}  // namespace ry
