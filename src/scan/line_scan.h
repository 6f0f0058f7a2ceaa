#pragma once
// Passing over whole lines at memory speed. Counting the quotes and skipping
// to the wanted one read nearly all of a library only to find the lines that
// are exactly "^"; this scanner finds them without collecting any line,
// keeping every rule of reading a line: CR or CR LF ends a line, a LF on its
// own and a CR right after it are line text, NUL bytes vanish, the byte 26
// ends the data, and a line may not exceed the longest line.
//
// On its way it notes what in the lines will likely not do what their author
// meant (LineNotes): that costs nothing while the lines are ordinary.
//
// Blocks of whole lines are looked at in one pass with vector compares:
// each byte against the bytes before and after it, the separator lines
// counted per lane, and the CRs gathered as a mask 64 bytes at a time for
// the count of lines and the wide ones. A block that holds a rare byte (NUL,
// 26, a LF not after a CR) or a line that may be noted (a wanted byte that
// is not a line of its own, a wide line, a byte above 127 while the text may
// be UTF-8) goes 64-byte chunk by chunk, with what a chunk's last byte tells
// carried into the next; a chunk with such a byte or line, or in which the
// line length limit or the wanted count could be reached, is left to the
// exact byte-by-byte rules, which are the reference the fast path must
// agree with.
//
// Everything here may run on mapped pages that cannot be read, and be left
// by a jump that runs no destructor (see GuardedWork in platform/files.h):
// it works on raw pointers and the plain state below, and owns nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ry {

/// Lines this long or longer cannot be centred on an 80-column line.
inline constexpr std::uint32_t kWideLine = 79;

/// What the scan noted about the lines it passed. Line numbers count from 1
/// at the first line the state saw.
struct LineNotes {
    std::uint64_t foundLine = 0;          // the last line that was exactly the wanted byte
    std::uint64_t loneLineFeeds = 0;      // LF bytes of line text (not the LF of a CR LF)
    std::uint64_t firstLoneLineFeed = 0;  // the line that holds the first of them
    std::uint64_t wideLines = 0;          // lines of kWideLine bytes or more
    std::uint64_t firstWideLine = 0;
    std::uint64_t lookalikes = 0;  // lines of wanted bytes and blanks, not exactly the wanted byte
    std::array<std::uint64_t, 3> firstLookalikes{};
    std::uint64_t multiByteSequences = 0;  // well-formed UTF-8 sequences of 2 to 4 bytes
    // Those of them that an editor writes for text: a letter or sign of
    // Latin-1 (U+00A0 to U+00FF), or a character from U+0800 on (dashes,
    // quotation marks, box drawing), the byte-order mark aside. The 2-byte
    // sequences of U+0100 to U+07FF are left out: their first byte is a
    // CP437 box-drawing character, and CP437 art such as "\xC4\xB4" is one.
    std::uint64_t textSequences = 0;
    bool notUtf8 = false;          // a byte above 127 outside such a sequence
    std::uint8_t utf8Pending = 0;  // continuation bytes the last sequence still needs
    std::uint32_t utf8Code = 0;    // the character of that sequence so far
    std::uint8_t lineShape = 0;  // the line so far: 0 empty, 1 blanks, 2 with wanted bytes, 3 other
};

struct LineScanState {
    std::uint32_t lineLength = 0;  // bytes of the current line so far
    bool lineIsWanted = false;     // the current line so far is exactly the wanted byte
    bool afterLineFeed = false;    // the last byte of the line was a LF (then a CR is text)
    bool pendingLineFeed = false;  // a line just ended with CR: a LF next is part of that end
    std::uint64_t found = 0;       // lines that were exactly the wanted byte
    std::uint64_t lines = 0;       // lines ended
    LineNotes notes;
    // Bytes the scan left to the byte-by-byte rules: on an ordinary library
    // a small share; it says nothing about the lines.
    std::uint64_t bytesByRules = 0;
};

static_assert(std::is_trivially_destructible_v<LineScanState>,
              "the scan's state must survive a jump out of a guarded read");

enum class ScanStop { BlockDone, Limit, EndMark };

/// Passes over the lines in `bytes[0, size)`, counting in `state.found` the
/// lines that consist of exactly the byte `wanted`, until the block is used
/// up, `limit` such lines have been found (the scan then stands right behind
/// the CR that ended the last one) or the byte 26 is met (not consumed).
/// Stores the bytes consumed in `consumed`. Raises 5 for a line longer than
/// `maxLine` bytes (the state then holds what came before that line). A line
/// still open when the data ends is the caller's: see endLines.
ScanStop scanLines(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                   std::size_t maxLine, LineScanState& state, std::size_t& consumed);

/// The same with the byte-by-byte rules only: the reference for tests.
ScanStop scanLinesExactly(const char* bytes, std::size_t size, char wanted, std::uint64_t limit,
                          std::size_t maxLine, LineScanState& state, std::size_t& consumed);

/// At the end of the data: a line still open is a line too, ended there.
void endLines(LineScanState& state);

/// `state` followed by `piece`: the state of a scan that began at a line
/// start with a fresh state, over the bytes right after those `state` has
/// seen. Counts and notes add up, the piece's line numbers move on by the
/// lines before it, and the line under way is the piece's.
void appendPiece(LineScanState& state, const LineScanState& piece);

/// Which variant of the fast path runs: "avx512", "avx2", "sse2" or
/// "portable".
const char* lineScanKind();

/// Makes the variant named `name` the one that runs, for tests and
/// benchmarks (RY_FG20_SCANNER); false, changing nothing, when no variant of
/// that name runs on this processor.
bool forceLineScanner(std::string_view name);

namespace detail {

/// The fast path over whole 64-byte chunks: returns the bytes consumed (a
/// multiple of 64), stopping before the first chunk it leaves to the exact
/// rules.
using ChunkScanner = std::size_t (*)(const char* bytes, std::size_t size, char wanted,
                                     std::uint64_t limit, std::size_t maxLine,
                                     LineScanState& state);

/// What a clean block holds: a block that starts a line, ends with a CR,
/// holds no NUL, no 26, no LF that does not follow a CR, no line of
/// kWideLine bytes or more, no wanted byte that is not a line of its own
/// and, when `watchHighBytes`, no byte above 127. `clean` false says the
/// block is not clean, and the rest is then of no use.
struct BlockCount {
    std::uint64_t found;      // lines that are exactly the wanted byte
    std::uint64_t lines;      // lines, one per CR
    std::uint64_t foundLine;  // the number in the block of the last of them (0: none)
    bool clean;
};
using BlockCounter = BlockCount (*)(const char* bytes, std::size_t size, char wanted,
                                    bool watchHighBytes);

std::size_t scanChunksPortable(const char* bytes, std::size_t size, char wanted,
                               std::uint64_t limit, std::size_t maxLine, LineScanState& state);
BlockCount countBlockPortable(const char* bytes, std::size_t size, char wanted,
                              bool watchHighBytes);

/// One variant of the fast path, each compiled for its own instruction set,
/// and what it needs of the processor (CpuFeature bits).
struct Scanner {
    ChunkScanner chunks;
    BlockCounter blocks;
    const char* name;
    unsigned needs;
};
/// The variants; each but the portable one exists where the build compiles
/// its file (reach them through the lists below).
extern const Scanner kPortableScanner;
extern const Scanner kSse2Scanner;
extern const Scanner kAvx2Scanner;
extern const Scanner kAvx512Scanner;

/// Every variant built into the program, the one preferred where it runs first.
std::span<const Scanner* const> builtScanners();
/// Those of them that this processor runs, in the same order.
std::vector<const Scanner*> runnableScanners();
/// The variant that runs: the first runnable one; tests may pick another.
const Scanner*& activeScanner();

}  // namespace detail

}  // namespace ry
