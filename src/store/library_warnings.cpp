/*
 * Turns the notes of a library scan and the file's first bytes into warnings, many with a command
 * that mends the file. A scan that went through and one that failed share the checks for UTF-16
 * and for line ends and separators; the first adds those that need the whole library to have been
 * seen. Both ask the channel for the file's name and first bytes, so the library must still be
 * open on it. After a failed run the library is opened and scanned again to feed the same checks.
 */
#include "store/library_warnings.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"
#include "platform/shell.h"
#include "store/advice.h"

namespace ry {
namespace {

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

std::string lines(std::uint64_t n) {
    return number(n) + (n == 1 ? " line" : " lines");
}

// The lines end in LF alone when no CR ends a line but the last.
bool endsInLineFeeds(const LineScanState& scan) {
    // The + 1 leaves room for one line that ends otherwise: with 9 lone line feeds the test holds
    // for up to 10 lines and fails from 11.
    return scan.notes.loneLineFeeds > 0 && scan.notes.loneLineFeeds + 1 >= scan.lines;
}

// The encoding of a UTF-16 text, by its first bytes: its byte-order mark,
// or, without one, the NUL that each ASCII character's other byte is. Empty
// for any other text.
std::string_view utf16Encoding(std::string_view head) {
    // With a mark the name needs no byte order, as the mark itself tells it to the converter.
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return "UTF-16";
    // A guess by NULs needs at least four pairs of bytes; in a shorter text one stray NUL could
    // decide it.
    if (head.size() < 8) return {};
    bool evenNul = true;
    bool oddNul = true;
    // Each pair must have its NUL on the same side: "q", NUL, "u", NUL keeps oddNul and clears
    // evenNul. A pair with two NULs or none clears both, and an odd last byte is not looked at.
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        evenNul = evenNul && head[i] == '\0' && head[i + 1] != '\0';
        oddNul = oddNul && head[i + 1] == '\0' && head[i] != '\0';
    }
    return oddNul ? "UTF-16LE" : evenNul ? "UTF-16BE" : std::string_view();
}

bool hasUtf8Mark(std::string_view head) {
    return head.starts_with("\xEF\xBB\xBF");
}

// Holds the caller's list by reference, so it must not outlive the call that made it.
struct Advising {
    Warnings& warnings;
    std::string name;  // the library as the board spells it

    void add(std::string text) const { warnings.push_back({name, std::move(text)}); }
};

// UTF-16 makes every other warning an artefact of its NUL bytes: true when
// it was found.
bool warnAboutUtf16(const Advising& a, std::string_view head) {
    const std::string_view encoding = utf16Encoding(head);
    if (encoding.empty()) return false;
    a.add("the library is " + std::string(encoding) +
          " text (as Notepad's \"Unicode\" and the > of Windows PowerShell 5 write it), "
          "which is no CP437; convert it with: " +
          cp437Command(kHostShell, a.name, encoding));
    return true;
}

void warnAboutLines(const Advising& a, const LineScanState& scan) {
    const LineNotes& notes = scan.notes;
    const std::string convert = lineEndCommand(kHostShell, a.name);
    // The three branches exclude each other, so one cause gives one warning. Here the line ends
    // explain why no separator was found; the next branch is for lone line feeds in other cases,
    // and the last for a library without them. An empty library, with 0 lines, gets none of the
    // three.
    if (scan.found == 0 && endsInLineFeeds(scan)) {
        a.add(
            "no line is a quote separator and the lines end in LF alone; convert the library "
            "with: " +
            convert);
    } else if (notes.loneLineFeeds > 0) {
        const bool one = notes.loneLineFeeds == 1;
        a.add(lines(notes.loneLineFeeds) + (one ? " ends" : " end") +
              " in LF alone (the first is line " + number(notes.firstLoneLineFeed) +
              "), which ends no line here: each is read as one with the line after it; "
              "convert the library with: " +
              convert);
    } else if (scan.found == 0 && scan.lines > 0) {
        a.add(
            "no line is a quote separator (a line holding exactly ^): the library has "
            "no quotes");
    }
    // Stands apart from the branches above, so a library can get this warning as well as one of
    // those.
    if (notes.lookalikes > 0) {
        std::string where;
        // The count goes on after the array of line numbers is full, so the smaller of the two
        // bounds the loop. With room for 3 numbers and 5 such lines, three are listed and the dots
        // stand for the rest.
        const auto shown = static_cast<std::size_t>(
            std::min<std::uint64_t>(notes.lookalikes, notes.firstLookalikes.size()));
        for (std::size_t i = 0; i < shown; ++i) {
            where += (i == 0 ? "" : ", ") + number(notes.firstLookalikes[i]);
        }
        if (notes.lookalikes > shown) where += ", ...";
        const bool one = notes.lookalikes == 1;
        a.add(lines(notes.lookalikes) + (one ? " looks" : " look") +
              " like a quote separator but " + (one ? "is" : "are") + " not exactly ^ (line " +
              where + "); a separator holds ^ alone, with no blanks");
    }
}

}  // namespace

void openLibrary(Channels& channels, int channel) {
    try {
        channels.openInput(kLibraryFile, channel);
    } catch (RunError& error) {
        // The error is caught by reference, so the rethrow carries the new hint; other failures to
        // open keep the hint they came with.
        if (error.hint() == Hint::NoSuchFile) error.withHint(Hint::MissingLibrary);
        throw;
    }
}

// Leaves out the checks on text after the last separator and on wide lines, which would mislead
// about a library read only in part.
void warnAboutFailedScan(Channels& channels, int channel, const LineScanState& scan,
                         Warnings& warnings) {
    const Advising a{warnings, channels.fileName(channel)};
    if (warnAboutUtf16(a, channels.firstBytes(channel))) return;
    warnAboutLines(a, scan);
}

void warnAboutLibrary(Channels& channels, int channel, const LineScanState& scan,
                      Warnings& warnings) {
    const LineNotes& notes = scan.notes;
    const Advising a{warnings, channels.fileName(channel)};
    const std::string head(channels.firstBytes(channel));
    if (warnAboutUtf16(a, head)) return;
    // Does not return as UTF-16 does: the other checks still hold for a text with this mark.
    if (hasUtf8Mark(head)) {
        a.add(
            "the library begins with a UTF-8 byte-order mark, which callers see as three "
            "stray characters before the first quote; remove it with: " +
            byteOrderMarkCommand(kHostShell, a.name));
    }
    warnAboutLines(a, scan);
    // One note that the text is not UTF-8 outweighs the sequences found, since converting a CP437
    // file by mistake would spoil it.
    if (notes.textSequences > 0 && !notes.notUtf8) {
        a.add("the library is UTF-8 text, which callers see garbled in CP437; convert it with: " +
              cp437Command(kHostShell, a.name, "UTF-8"));
    }
    if (scan.found > 0 && scan.lines > notes.foundLine) {
        // Blank lines there are harmless; LF line ends there are told above.
        if (notes.textAfterFound && !notes.lineFeedAfterFound) {
            const std::uint64_t after = scan.lines - notes.foundLine;
            a.add(lines(after) + " after the last quote separator (from line " +
                  number(notes.foundLine + 1) + (after == 1 ? ") belongs" : ") belong") +
                  " to no quote; end the last quote with a line holding ^");
        }
    }
    // Lines that end in LF alone run together into one: that is no line too
    // wide for its author to mend.
    if (notes.wideLines > 0 && !endsInLineFeeds(scan)) {
        a.add(lines(notes.wideLines) + " of " + number(kUncentredLine) +
              " bytes or more cannot be centred with /C (the first is line " +
              number(notes.firstWideLine) + ")");
    }
}

void explainLibraryFailure(Channels& channels, int channel, int errorCode, Warnings& warnings) {
    // Other codes are not ones that the library's content is taken to explain, so it is not read
    // again for them.
    if (errorCode != code::kInputPastEnd && errorCode != code::kIllegalFunctionCall) return;
    LineScanState scan;
    bool opened = false;
    try {
        channels.openInput(kLibraryFile, channel);
        opened = true;
        channels.passLines(channel, kSeparatorByte, kNoLimit, &scan, kLibraryWatch);
    } catch (const RunError&) {
        // What was read so far may still explain it.
    }
    // Without an open channel there would be no name or first bytes to ask for. A scan that broke
    // off still counts, as its notes are in scan.
    if (opened) warnAboutFailedScan(channels, channel, scan, warnings);
    // The run has already failed with its own error, which one from closing must not replace.
    // Closing is also tried when the opening failed.
    try {
        channels.closeChannel(channel);
    } catch (const RunError&) {
    }
}

}  // namespace ry
