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
// The fast path takes 64 bytes at a time, compared as loaded at, one and
// two bytes before their start, so that line ends and separator lines are
// counted in the vector unit and only the line ends come out as bits, for
// the length of the line under way (see line_kernel.inc). Whatever has
// rules of its own (NUL, 26, a LF of line text, a line that may look like a
// separator, a byte above 127 while the text may be UTF-8, the wanted count
// reached) is
// left to the exact byte-by-byte rules from the last line end before it to
// the next: they are the reference the fast path must agree with.
//
// Everything here may run on mapped pages that cannot be read, and be left
// by a jump that runs no destructor (see GuardedWork in platform/files.h):
// it works on raw pointers and the plain state below, and owns nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ry {

/// What the scan notes besides the lines it counts (LineNotes). What makes a
/// line worth noting is the caller's to say; by default nothing is noted.
struct LineWatch {
    std::uint32_t wideLine = 0;  // lines of this many bytes or more are noted (0: none;
                                 // under 64, the scan goes byte by byte)
    bool lookalikes = false;     // lines of wanted bytes and blanks, not exactly the wanted byte
    bool utf8 = false;           // whether the text is well-formed UTF-8, and its sequences
    /// With `utf8`: the characters whose sequences are counted in
    /// LineNotes::textSequences (none without it).
    bool (*textCharacter)(std::uint32_t code) = nullptr;
};

/// What the line under way holds so far, for the lookalikes.
enum class LineShape : std::uint8_t {
    Empty,
    Blanks,     // spaces and TABs only
    Lookalike,  // wanted bytes and blanks
    Other,
};

/// What the scan noted about the lines it passed, as its LineWatch asked.
/// Line numbers count from 1 at the first line the state saw.
struct LineNotes {
    std::uint64_t foundLine = 0;          // the last line that was exactly the wanted byte
    std::uint64_t loneLineFeeds = 0;      // LF bytes of line text (not the LF of a CR LF)
    std::uint64_t firstLoneLineFeed = 0;  // the line that holds the first of them
    std::uint64_t wideLines = 0;          // lines of the watch's wideLine bytes or more
    std::uint64_t firstWideLine = 0;
    std::uint64_t lookalikes = 0;  // lines of wanted bytes and blanks, not exactly the wanted byte
    std::array<std::uint64_t, 3> firstLookalikes{};
    std::uint64_t multiByteSequences = 0;  // well-formed UTF-8 sequences of 2 to 4 bytes
    std::uint64_t textSequences = 0;       // those of the watch's text characters
    bool notUtf8 = false;                  // a byte above 127 outside such a sequence
    std::uint8_t utf8Pending = 0;          // continuation bytes the last sequence still needs
    std::uint32_t utf8Code = 0;            // the character of that sequence so far
    LineShape lineShape = LineShape::Empty;
    // What the lines after the last line of the wanted byte hold (all the
    // lines, before there is one): a byte other than blanks and LF, a LF.
    bool textAfterFound = false;
    bool lineFeedAfterFound = false;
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

enum class ScanStop { BlockDone, Limit, EndMark };

/// What to look for in the lines.
struct ScanRequest {
    char wanted;          // the byte whose lines of their own are counted
    std::uint64_t limit;  // stop once this many of them are found
    std::size_t maxLine;  // the longest line
    LineWatch watch;
};

struct ScanResult {
    ScanStop stop;
    std::size_t consumed;  // the bytes passed over
};

static_assert(std::is_trivially_destructible_v<LineScanState> &&
                  std::is_trivially_destructible_v<ScanRequest>,
              "the scan's state must survive a jump out of a guarded read");

/// Passes over the lines in `bytes[0, size)`, counting in `state.found` the
/// lines that consist of exactly the byte `request.wanted`, until the block
/// is used up, `limit` such lines have been found (the scan then stands
/// right behind the CR that ended the last one) or the byte 26 is met (not
/// consumed). Raises `code::kIllegalFunctionCall` for a line longer than
/// `maxLine` bytes (the state then holds what came before that line). A line
/// still open when the data ends is the caller's: see endLines.
ScanResult scanLines(const char* bytes, std::size_t size, const ScanRequest& request,
                     LineScanState& state);

/// The same with the byte-by-byte rules only: the reference for tests.
ScanResult scanLinesExactly(const char* bytes, std::size_t size, const ScanRequest& request,
                            LineScanState& state);

/// At the end of the data: a line still open is a line too, ended there.
void endLines(LineScanState& state, const LineWatch& watch);

/// `state` followed by `piece`: the state of a scan that began at a line
/// start with a fresh state, over the bytes right after those `state` has
/// seen. Counts and notes add up, the piece's line numbers move on by the
/// lines before it, and the line under way is the piece's.
void appendPiece(LineScanState& state, const LineScanState& piece);

/// Which variant of the fast path runs: "avx512", "avx2", "sse2", "neon"
/// or "portable".
const char* lineScanKind();

/// Makes the variant named `name` the one that runs, for tests and
/// benchmarks (RY_FG20_SCANNER); false, changing nothing, when no variant of
/// that name runs on this processor.
bool forceLineScanner(std::string_view name);

namespace detail {

/// The fast path over lines: passes over those of `bytes[0, size)`, which
/// starts a line, as far as nothing in them needs the exact rules, adding
/// them to `state`; returns where it stopped, at a line end (0: nothing
/// passed). `ruled` is then the end of the stretch from there on that the
/// exact rules should take, at a line end too (0 or no further: up to the
/// next CR).
using LinePass = std::size_t (*)(const char* bytes, std::size_t size, const ScanRequest& request,
                                 LineScanState& state, std::size_t& ruled);

/// One variant of the fast path, each compiled for its own instruction set,
/// and what it needs of the processor (CpuFeature bits).
struct Scanner {
    LinePass pass;
    const char* name;
    unsigned needs;
};
/// The variants; each but the portable one exists where the build compiles
/// its file (reach them through the list below).
extern const Scanner kPortableScanner;
extern const Scanner kSse2Scanner;
extern const Scanner kAvx2Scanner;
extern const Scanner kAvx512Scanner;
extern const Scanner kNeonScanner;

/// The variants built into the program that this processor runs, the one
/// preferred first.
std::vector<const Scanner*> runnableScanners();
/// The variant that runs: the first runnable one, or the one forceLineScanner
/// chose.
const Scanner* activeScanner();

}  // namespace detail

}  // namespace ry
