#include "store/counting.h"

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"
#include "console/console.h"
#include "console/print.h"
#include "scan/line_scan.h"
#include "store/counter_file.h"
#include "store/library_warnings.h"

namespace ry {
namespace {

// The counter file is read through one channel and closed; then the library
// is read through that channel while the counter file is rewritten through
// the other.
constexpr int kReadChannel = 1;
constexpr int kCounterOutput = 2;

}  // namespace

void countQuotes(Console& console, Channels& channels, Warnings& warnings) {
    console.clearScreen();
    printText(console, "Please wait...", PrintEnd::NewLine);

    const CounterFile counter = readCounterFile(channels, kReadChannel, 1, warnings);
    const float currentQuote = counter.values[0];

    float quoteCount = 0;
    try {
        openLibrary(channels, kReadChannel);
        // Before the pass: a counter file that cannot be replaced fails the
        // run before a large library is read.
        channels.openOutput(kCounterFile, kCounterOutput);
        LineScanState scan;
        std::uint64_t separators = 0;
        try {
            separators =
                channels.passLines(kReadChannel, kSeparatorByte, kNoLimit, &scan, kLibraryWatch);
        } catch (const RunError&) {
            warnAboutFailedScan(channels, kReadChannel, scan, warnings);
            throw;
        }
        warnAboutLibrary(channels, kReadChannel, scan, warnings);
        quoteCount = countToSingle(separators);
        writeCounterFile(channels, kCounterOutput, {currentQuote, quoteCount, true});
    } catch (const RunError&) {
        warnAboutCounterFile(counter, std::nullopt, warnings);  // the file stays as it was
        throw;
    }
    warnAboutCounterFile(counter, CounterRewrite{currentQuote, quoteCount, true}, warnings);

    console.clearScreen();
    printText(console, "Number of Quotes:", PrintEnd::NextZone);
    printNumber(console, quoteCount, PrintEnd::NewLine);
    printText(console, "", PrintEnd::NewLine);

    channels.closeChannel(kReadChannel);
}

}  // namespace ry
