#include "bulletin/generation.h"

#include <cmath>
#include <string>

#include "base/exact_rounding.h"
#include "base/quote_store.h"
#include "base/random_source.h"
#include "base/run_error.h"
#include "bulletin/frame_output.h"
#include "channels/channels.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/print.h"
#include "store/counter_file.h"
#include "store/library_warnings.h"

namespace ry {
namespace {

constexpr int kCounterInput = 1;
constexpr int kLibraryInput = 2;
constexpr int kCounterOutput = 3;
constexpr int kSecondLibraryInput = 6;  // a look at the library after a failure

void writeQuoteLine(Console& console, Channels& channels, const RunOptions& options,
                    const std::string& quoteLine) {
    const int column = options.centred ? centreColumn(quoteLine.size()) : 1;
    if (!options.noDisplay) {
        console.setColour(options.textColour.screenColour, 0);
        // A line too long to be centred starts at the left edge, as it does
        // in the bulletins.
        console.locateColumn(column < 1 ? 1 : column);
        printText(console, quoteLine, PrintEnd::NewLine);
    }

    PrintTarget& plain = channels.output(kPlainBulletinChannel);
    if (options.centred) tabTo(plain, column);
    printText(plain, quoteLine, PrintEnd::NewLine);

    PrintTarget& ansi = channels.output(kAnsiBulletinChannel);
    if (options.centred) tabTo(ansi, column);
    std::string coloured = "\x1b";
    coloured += options.textColour.sgrText;
    coloured += quoteLine;
    coloured += "\x1b[0m";
    printText(ansi, coloured, PrintEnd::NewLine);
}

// The skip to the quote reads lines while the number of the quote reached
// is below `currentQuote`; that number starts at 1 and grows by one at each
// separator line. It is a single like every number of the run: it cannot
// grow past 16777216, so a larger `currentQuote` reads to the end.
std::uint64_t separatorsToPass(float currentQuote) {
    if (!(currentQuote > 1.0f)) return 0;
    if (currentQuote > 16777216.0f) return kNoLimit;
    return static_cast<std::uint64_t>(std::ceil(currentQuote)) - 1;
}

// Skips the library to quote `currentQuote` and copies its lines to the
// screen and both bulletins, up to the separator line that closes it. A
// library that ends first raises code::kInputPastEnd, saying how far it got.
void copyQuote(Console& console, Channels& channels, const RunOptions& options, float currentQuote,
               float quoteCount) {
    const std::uint64_t passed =
        channels.passLines(kLibraryInput, kSeparatorByte, separatorsToPass(currentQuote));
    const float reachedQuote = countToSingle(1 + passed);
    // What the operator is told when the library ends before the quote's
    // closing separator line (a count that is out of date, as a rule);
    // worded only when it happens.
    const auto tooFew = [&] {
        return "holds " + std::to_string(passed) + (passed == 1 ? " quote" : " quotes") +
               "; quote " + writeForm(currentQuote) +
               " was to be published (the counter file counts " + writeForm(quoteCount) + ")";
    };
    if (reachedQuote < currentQuote) {
        throw RunError(code::kInputPastEnd, channels.fileName(kLibraryInput), tooFew())
            .withHint(Hint::CountQuotes);
    }
    for (bool firstLine = true;; firstLine = false) {
        std::string quoteLine;
        try {
            quoteLine = channels.readLine(kLibraryInput);
        } catch (RunError& error) {
            if (error.code() == code::kInputPastEnd) {
                error
                    .withAction(firstLine ? tooFew()
                                          : "ends inside quote " + writeForm(reachedQuote) +
                                                ", before the ^ line that closes it")
                    .withHint(Hint::CountQuotes);
            }
            throw;
        }
        if (isSeparatorLine(quoteLine)) break;
        writeQuoteLine(console, channels, options, quoteLine);
    }
}

}  // namespace

float pickRandomQuote(RandomSource& random, float quoteCount) {
    // The product stays a double: rounding it to a single first could round
    // r x n up to n and pick a quote beyond the last. It is rounded to a
    // double before the floor, wherever doubles are computed wider.
    const double r = random.next();
    return static_cast<float>(std::floor(roundedDouble(r * static_cast<double>(quoteCount))) + 1.0);
}

int centreColumn(std::size_t length) {
    const float column = 40.0f - static_cast<float>(length) / 2.0f;
    return static_cast<int>(std::nearbyint(column));  // ties to even
}

namespace {

// Publishes the quote the counter file's values select and rewrites the
// counter file; returns the first value written.
float publishQuote(Console& console, Channels& channels, RandomSource& random,
                   const RunOptions& options, float currentQuote, float quoteCount,
                   Warnings& warnings) {
    float savedQuote = currentQuote;
    if (options.randomPick) currentQuote = pickRandomQuote(random, quoteCount);

    openLibrary(channels, kLibraryInput);
    channels.openOutput(kPlainBulletinFile, kPlainBulletinChannel);
    channels.openOutput(kAnsiBulletinFile, kAnsiBulletinChannel);
    writeBulletinHeaders(channels, options);

    // Only a number beyond the count wraps; 0 or below leads to quote 1 too,
    // since the skip then passes over nothing.
    if (currentQuote > quoteCount) currentQuote = 1;
    try {
        copyQuote(console, channels, options, currentQuote, quoteCount);
    } catch (const RunError& error) {
        explainLibraryFailure(channels, kSecondLibraryInput, error.code(), warnings);
        throw;
    }

    writeBulletinFooters(channels, options);
    channels.closeChannel(kPlainBulletinChannel);
    channels.closeChannel(kAnsiBulletinChannel);
    showScreenFooter(console, options);

    currentQuote += 1;
    if (options.randomPick) currentQuote = savedQuote;
    channels.openOutput(kCounterFile, kCounterOutput);
    writeCounterFile(channels, kCounterOutput, {currentQuote, quoteCount, false});
    return currentQuote;
}

}  // namespace

void generateBulletins(Console& console, Channels& channels, RandomSource& random,
                       const RunOptions& options, Warnings& warnings) {
    showScreenHeader(console, options);

    const CounterFile counter = readCounterFile(channels, kCounterInput, 2, warnings);
    const float quoteCount = counter.values[1];
    if (auto warning = noQuotesWarning(counter.name, quoteCount)) warnings.push_back(*warning);

    float written = 0;
    try {
        written = publishQuote(console, channels, random, options, counter.values[0], quoteCount,
                               warnings);
    } catch (const RunError&) {
        warnAboutCounterFile(counter, std::nullopt, warnings);  // the file stays as it was
        throw;
    }
    warnAboutCounterFile(counter, CounterRewrite{written, quoteCount, false}, warnings);

    console.setColour(7, 0);
    printText(console, "", PrintEnd::NewLine);
}

}  // namespace ry
