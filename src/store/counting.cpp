#include "store/counting.h"

#include "console/print.h"
#include "driver/runtime.h"
#include "store/counter_file.h"
#include "store/quote_store.h"

namespace ry {

void countQuotes(Runtime& runtime, Warnings& warnings) {
    Console& console = runtime.console;
    Channels& channels = runtime.channels;

    console.clearScreen();
    printText(console, "Please wait...", PrintEnd::NewLine);

    const float currentQuote = readCounterFile(channels, 1, 1, warnings)[0];

    channels.openInput(kLibraryFile, 1);
    channels.openOutput(kCounterFile, 2);
    const float quoteCount = countToSingle(channels.passLines(1, kSeparatorByte, kNoLimit));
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
