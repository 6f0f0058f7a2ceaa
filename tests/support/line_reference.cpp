/*
 * Passes lines up to a given number of lines that are just "^", in several ways whose outcomes a
 * test can compare. `byReadLine` takes line after line and `byPassLines` makes one `passLines`
 * call; both run through `readWith`, which then reads what is left, so a different stopping place
 * shows up in `rest`. `passLinesState` keeps the scan state of such a call, and `scanInPieces`
 * feeds the scanners blocks directly. Both give a ScanOutcome, compared and printed field by
 * field.
 */
#include "support/line_reference.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "base/run_error.h"
#include "channels/channels.h"
#include "support/fake_files.h"

namespace ry::test {
namespace {

// The next line of channel 1; none at the end of the data, where readLine
// raises code::kInputPastEnd before it takes any byte.
std::optional<std::string> lineOrEnd(Channels& channels) {
    try {
        return channels.readLine(1);
    } catch (const RunError& e) {
        // Other errors go on to the caller, so a failed read is not taken for the end of the data.
        if (e.code() != code::kInputPastEnd) throw;
        return std::nullopt;
    }
}

// Builds a new file system and channel for each run, so runs share no position or counts. Without
// `how` the file cannot be mapped and is read in pieces of `piece` bytes; with it, mapping is
// allowed.
LineOutcome readWith(const std::string& content, std::size_t piece,
                     const std::function<std::uint64_t(Channels&)>& pass,
                     const MappedReading* how = nullptr) {
    FakeFileSystem fs;
    fs.files["F"] = content;
    fs.readPiece = piece;
    fs.mappable = how != nullptr;
    Channels channels(fs);
    if (how) channels.setMappedReading(*how);
    channels.openInput("F", 1);
    LineOutcome o;
    try {
        o.found = pass(channels);
    } catch (const RunError& e) {
        // An error in the pass ends the run here, with `rest` still empty.
        o.error = e.code();
        return o;
    }
    try {
        while (std::optional<std::string> line = lineOrEnd(channels)) o.rest.push_back(*line);
    } catch (const RunError& e) {
        // Adding 100 sets an error in the remaining lines apart from one in the pass: code 7
        // becomes 107. The lines read before it stay in `rest`.
        o.error = 100 + e.code();
    }
    return o;
}

}  // namespace

LineOutcome byReadLine(const std::string& content, std::uint64_t limit, std::size_t piece) {
    return readWith(content, piece, [limit](Channels& channels) {
        std::uint64_t found = 0;
        // For the lines a, ^, b, ^, c and a limit of 1, this finds 1 and leaves b, ^, c. A limit
        // of 5 finds 2 and leaves nothing; a limit of 0 reads no line.
        while (found < limit) {
            const std::optional<std::string> line = lineOrEnd(channels);
            if (!line) break;
            if (*line == "^") ++found;
        }
        return found;
    });
}

LineOutcome byPassLines(const std::string& content, std::uint64_t limit, std::size_t piece,
                        const MappedReading* how) {
    return readWith(
        content, piece, [limit](Channels& channels) { return channels.passLines(1, '^', limit); },
        how);
}

// The line outcome of `readWith` is dropped; what counts is the state that `passLines` fills in
// through the pointer. `consumed` is not set here, though equality compares it.
ScanOutcome passLinesState(const std::string& content, std::uint64_t limit, std::size_t piece,
                           const MappedReading* how, const LineWatch& watch) {
    ScanOutcome o;
    readWith(
        content, piece,
        [&](Channels& channels) {
            try {
                return channels.passLines(1, '^', limit, &o.state, watch);
            } catch (const RunError& e) {
                o.error = e.code();
                // Thrown again so that `readWith` stops as it does for any failed pass and reads
                // no further lines.
                throw;
            }
        },
        how);
    return o;
}

namespace {

// The one list of fields that equality uses. A new field of the state or notes has to be added
// here, and in `describe` too, or a difference in it goes unseen.
auto fields(const ScanOutcome& o) {
    const LineScanState& s = o.state;
    const LineNotes& n = s.notes;
    return std::tuple(o.consumed, o.error, s.lineLength, s.lineIsWanted, s.afterLineFeed,
                      s.pendingLineFeed, s.found, s.lines, n.foundLine, n.loneLineFeeds,
                      n.firstLoneLineFeed, n.wideLines, n.firstWideLine, n.lookalikes,
                      n.firstLookalikes, n.multiByteSequences, n.textSequences, n.notUtf8,
                      n.utf8Pending, n.lineShape, n.textAfterFound, n.lineFeedAfterFound);
}

}  // namespace

bool ScanOutcome::operator==(const ScanOutcome& other) const {
    return fields(*this) == fields(other);
}

// A pair such as "wide 2@7" gives a count and then the first place noted. Flags print as numbers.
std::string describe(const ScanOutcome& o) {
    const LineScanState& s = o.state;
    const LineNotes& n = s.notes;
    auto text = [](std::uint64_t v) { return std::to_string(v); };
    return "consumed " + text(o.consumed) + " error " + std::to_string(o.error) + " length " +
           text(s.lineLength) + " wanted " + text(s.lineIsWanted) + " afterLf " +
           text(s.afterLineFeed) + " pendingLf " + text(s.pendingLineFeed) + " found " +
           text(s.found) + " lines " + text(s.lines) + " foundLine " + text(n.foundLine) +
           " loneLf " + text(n.loneLineFeeds) + "@" + text(n.firstLoneLineFeed) + " wide " +
           text(n.wideLines) + "@" + text(n.firstWideLine) + " lookalikes " + text(n.lookalikes) +
           "@" + text(n.firstLookalikes[0]) + "," + text(n.firstLookalikes[1]) + "," +
           text(n.firstLookalikes[2]) + " utf8 " + text(n.multiByteSequences) + "/" +
           text(n.textSequences) + "/" + text(n.notUtf8) + "/" + text(n.utf8Pending) + " shape " +
           text(static_cast<std::uint64_t>(n.lineShape)) + " after " + text(n.textAfterFound) +
           "/" + text(n.lineFeedAfterFound);
}

ScanOutcome scanInPieces(const std::string& content, std::uint64_t limit, std::size_t piece,
                         std::size_t offset, bool exact, const LineWatch& watch) {
    ScanOutcome o;
    // A piece larger than the content is cut to it, so the buffer stays small. For content that is
    // not empty, `piece` must be at least 1, or the loop cannot advance.
    const std::size_t step = piece < content.size() ? piece : content.size();
    auto room = std::make_unique<char[]>(step + offset + 64);
    // Moves up by 1 to 64 bytes to a multiple of 64: an address 48 past one gains 16, and one
    // already on it gains 64. The 64 spare bytes cover this.
    char* const aligned = room.get() + (64 - reinterpret_cast<std::uintptr_t>(room.get()) % 64);
    // Sets the chosen misalignment; an offset of 70 acts as 6.
    char* const at = aligned + offset % 64;
    ScanStop stop = ScanStop::BlockDone;
    try {
        while (stop == ScanStop::BlockDone && o.consumed < content.size()) {
            const std::size_t n = std::min(step, content.size() - o.consumed);
            // Every piece is copied to the same address, so each block starts at the same
            // misalignment.
            std::memcpy(at, content.data() + o.consumed, n);
            const ScanRequest request{'^', limit, kMaxLineLength, watch};
            // The state is carried from piece to piece, so a line cut by a block boundary goes on
            // in the next call.
            const ScanResult result = exact ? scanLinesExactly(at, n, request, o.state)
                                            : scanLines(at, n, request, o.state);
            stop = result.stop;
            o.consumed += result.consumed;
        }
    } catch (const RunError& e) {
        // `consumed` then covers the pieces before the failing one, and the state is not closed.
        o.error = e.code();
        return o;
    }
    // The last line is closed only when the text ran out, not when the limit stopped the scan with
    // text perhaps still to come. Empty content skips the loop and is closed here too.
    if (stop != ScanStop::Limit) endLines(o.state, watch);
    return o;
}

}  // namespace ry::test
