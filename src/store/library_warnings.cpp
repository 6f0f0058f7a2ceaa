#include "store/library_warnings.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"

namespace ry {
namespace {

constexpr const char* kLibraryName = "RY-QUOTE.LIB";

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

std::string lines(std::uint64_t n) {
    return number(n) + (n == 1 ? " line" : " lines");
}

void add(Warnings& warnings, std::string text) {
    warnings.push_back({kLibraryName, std::move(text)});
}

// The lines end in LF alone when no CR ends a line but the last.
bool endsInLineFeeds(const LineScanState& scan) {
    return scan.notes.loneLineFeeds > 0 && scan.notes.loneLineFeeds + 1 >= scan.lines;
}

}  // namespace

void warnAboutFailedScan(const LineScanState& scan, Warnings& warnings) {
    const LineNotes& notes = scan.notes;
    if (scan.found == 0 && endsInLineFeeds(scan)) {
        add(warnings,
            "no line is a quote separator and the lines end in LF alone; convert the library "
            "with: sed -i 's/$/\\r/' RY-QUOTE.LIB");
    } else if (scan.found == 0 && scan.lines > 0) {
        add(warnings,
            "no line is a quote separator (a line holding exactly ^): the library has "
            "no quotes");
    }
    if (notes.lookalikes > 0) {
        std::string where;
        const std::size_t shown = static_cast<std::size_t>(
            std::min<std::uint64_t>(notes.lookalikes, notes.firstLookalikes.size()));
        for (std::size_t i = 0; i < shown; ++i) {
            where += (i == 0 ? "" : ", ") + number(notes.firstLookalikes[i]);
        }
        if (notes.lookalikes > shown) where += ", ...";
        const bool one = notes.lookalikes == 1;
        add(warnings, lines(notes.lookalikes) + (one ? " looks" : " look") +
                          " like a quote separator but " + (one ? "is" : "are") +
                          " not exactly ^ (line " + where +
                          "); a separator holds ^ alone, with no blanks");
    }
}

void warnAboutLibrary(const LineScanState& scan, Warnings& warnings) {
    const LineNotes& notes = scan.notes;
    warnAboutFailedScan(scan, warnings);
    if (notes.multiByteSequences > 0 && !notes.notUtf8) {
        add(warnings,
            "the library is UTF-8 text, which callers see garbled in CP437; convert "
            "it with: iconv -f UTF-8 -t CP437//TRANSLIT RY-QUOTE.LIB > CP437.LIB && "
            "mv CP437.LIB RY-QUOTE.LIB");
    }
    if (scan.found > 0 && scan.lines > notes.foundLine) {
        add(warnings, lines(scan.lines - notes.foundLine) + " after the last quote separator " +
                          "(from line " + number(notes.foundLine + 1) +
                          (scan.lines - notes.foundLine == 1 ? ") belongs" : ") belong") +
                          " to no quote; end the last quote with a line holding ^");
    }
    if (notes.wideLines > 0) {
        add(warnings, lines(notes.wideLines) + " of " + number(kUncentredLine) +
                          " bytes or more cannot be centred with /C (the first is line " +
                          number(notes.firstWideLine) + ")");
    }
}

void explainLibraryFailure(Channels& channels, int channel, int errorCode, Warnings& warnings) {
    if (errorCode != code::kInputPastEnd && errorCode != code::kIllegalFunctionCall) return;
    LineScanState scan;
    try {
        channels.openInput(kLibraryFile, channel);
        channels.passLines(channel, kSeparatorByte, kNoLimit, &scan, kLibraryWatch);
    } catch (const RunError&) {
        // What was read so far may still explain it.
    }
    try {
        channels.closeChannel(channel);
    } catch (const RunError&) {
    }
    warnAboutFailedScan(scan, warnings);
}

}  // namespace ry
