#include "store/counting.h"

#include "base/run_error.h"
#include "console/line_scan.h"
#include "console/print.h"
#include "driver/runtime.h"
#include "store/library_warnings.h"
#include "store/quote_store.h"

namespace ry {

void countQuotes(Runtime& runtime, Warnings& warnings) {
    Console& console = runtime.console;
    Channels& channels = runtime.channels;

    console.clearScreen();
    printText(console, "Please wait...", PrintEnd::NewLine);

    channels.openInput(kCounterFile, 1);
    const float currentQuote = channels.readNumber(1);
    channels.closeChannel(1);

    channels.openInput(kLibraryFile, 1);
    channels.openOutput(kCounterFile, 2);
    LineScanState scan;
    std::uint64_t separators = 0;
    try {
        separators = channels.passLines(1, kSeparatorByte, kNoLimit, &scan);
    } catch (const RunError&) {
        warnAboutFailedScan(scan, warnings);
        throw;
    }
    warnAboutLibrary(scan, warnings);
    const float quoteCount = countToSingle(separators);
    channels.writeNumber(2, currentQuote);
    channels.writeNumber(2, quoteCount);

    console.clearScreen();
    printText(console, "Number of Quotes:", PrintEnd::NextZone);
    printNumber(console, quoteCount, PrintEnd::NewLine);
    printText(console, "", PrintEnd::NewLine);

    channels.closeChannel(1);
    channels.closeChannel(2);
}

}  // namespace ry
