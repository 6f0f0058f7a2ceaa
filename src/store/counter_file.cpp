#include "store/counter_file.h"

#include <string>
#include <vector>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"
#include "channels/number_parser.h"
#include "console/number_text.h"
#include "store/advice.h"

namespace ry {
namespace {

constexpr std::size_t kTinyFile = 64;

// The bytes of a tiny file as the field reader takes them.
struct ByteSource {
    std::string_view bytes;
    std::size_t at = 0;
    int get() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : kNoMoreBytes; }
    int peek() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : kNoMoreBytes; }
    void unget() { --at; }
};

// One field as the reader reads it.
struct Field {
    std::string_view bytes;  // from its start to the start of the next
    float value = 0;
    bool wholeNumber = false;
};

// The fields of `bytes`, read as the counter file is read; raises
// `code::kOverflow` for a number too large.
std::vector<Field> fieldsOf(std::string_view bytes) {
    std::vector<Field> fields;
    ByteSource in{bytes};
    for (;;) {
        const std::size_t start = in.at;
        NumberParser parser;
        if (!readNumberField(in, parser)) return fields;
        fields.push_back(
            {bytes.substr(start, in.at - start), parser.value(), parser.wholeNumber()});
    }
}

// A field's bytes as the operator meant them: each run of the line ends that
// the reading passes over inside a field (a LF not ended by a CR, with a CR
// right after it, and a TAB) as one CR LF line end.
std::string asMeant(std::string_view field) {
    std::string meant;
    bool inBreak = false;  // the last bytes were such a run
    bool afterLineFeed = false;
    bool afterCr = false;
    for (char c : field) {
        const bool loneLineFeed = c == '\n' && !afterCr;
        const bool passedOver = loneLineFeed || c == '\t' || (c == '\r' && afterLineFeed);
        afterLineFeed = loneLineFeed;
        afterCr = c == '\r' && !passedOver;
        if (passedOver) {
            if (!inBreak) meant += "\r\n";
            inBreak = true;
            continue;
        }
        inBreak = false;
        meant += c;
    }
    return meant;
}

bool hasLoneLineFeed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    }
    return false;
}

// A piece's text as it stands in the file: what the reader took of it.
std::string pieceText(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        if (c != '\r' && c != '\n' && c != ' ' && c != ',' && c != '\0') text += c;
    }
    return text;
}

std::string quotedList(const std::vector<std::string>& pieces) {
    std::string list;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) list += i + 1 == pieces.size() ? " and " : ", ";
        list += '"' + pieces[i] + '"';
    }
    return list;
}

}  // namespace

std::optional<Warning> counterFileWarning(std::string_view name, std::string_view bytes,
                                          Shell shell,
                                          const std::optional<CounterRewrite>& rewrite) {
    if (bytes.size() >= kTinyFile) return std::nullopt;
    // A run that rewrote the file dropped what it did not read.
    const std::size_t read = !rewrite ? kTinyFile : rewrite->counted ? 1 : 2;
    std::vector<std::string> all;     // every piece the operator wrote, in order
    std::vector<std::string> merged;  // the pieces of the first field of several
    float mergedValue = 0;
    bool mergedAtLineFeed = false;
    try {
        const std::vector<Field> fields = fieldsOf(bytes);
        for (std::size_t i = 0; i < fields.size() && i < read; ++i) {
            const std::string meant = asMeant(fields[i].bytes);
            const std::vector<Field> pieces = fieldsOf(meant);
            std::vector<std::string> texts;
            for (const Field& piece : pieces) {
                if (!piece.wholeNumber) return std::nullopt;  // not this warning's fault
                texts.push_back(pieceText(piece.bytes));
            }
            if (texts.size() > 1 && merged.empty()) {
                merged = texts;
                mergedValue = fields[i].value;
                mergedAtLineFeed = hasLoneLineFeed(fields[i].bytes);
            }
            all.insert(all.end(), texts.begin(), texts.end());
        }
    } catch (const RunError&) {
        return std::nullopt;  // a number too large is another fault
    }
    if (merged.empty()) return std::nullopt;

    std::string text = mergedAtLineFeed ? "its lines end in LF alone, which ends no line here: "
                                        : "a TAB is no separator in this file: ";
    text += quotedList(merged) + " were read as one number, " + writeForm(mergedValue);
    if (!rewrite) {
        text +=
            mergedAtLineFeed ? "; write it with CR LF line ends: " : "; write one number a line: ";
        return Warning{std::string(name), text + counterFileCommand(shell, name, all)};
    }
    const std::string now =
        writeForm(rewrite->currentQuote) + " and " + writeForm(rewrite->quoteCount);
    if (!rewrite->counted) {
        return Warning{std::string(name), text + "; this run has rewritten the file as " + now +
                                              ", one number a line"};
    }
    // Counting kept the first value as it was read and wrote the count it
    // found: the operator meant the first piece and that count.
    text += ", and counting the quotes has rewritten the file as " + now + "; to publish quote " +
            all.front() + " next, write: " +
            counterFileCommand(shell, name, {all.front(), writeForm(rewrite->quoteCount)});
    return Warning{std::string(name), text};
}

std::optional<Warning> noQuotesWarning(std::string_view name, float quoteCount) {
    if (quoteCount >= 1) return std::nullopt;
    return Warning{std::string(name), "counts " + writeForm(quoteCount) +
                                          " quotes, so every run publishes quote 1; count the "
                                          "quotes with ry-fg20 /Q"};
}

void writeCounterFile(Channels& channels, int channel, const CounterRewrite& rewrite) {
    channels.writeNumber(channel, rewrite.currentQuote);
    channels.writeNumber(channel, rewrite.quoteCount);
    channels.closeChannel(channel);
}

void warnAboutCounterFile(const CounterFile& counter, const std::optional<CounterRewrite>& rewrite,
                          Warnings& warnings) {
    if (auto warning = counterFileWarning(counter.name, counter.head, kHostShell, rewrite)) {
        warnings.push_back(*warning);
    }
}

CounterFile readCounterFile(Channels& channels, int channel, int count, Warnings& warnings) {
    try {
        channels.openInput(kCounterFile, channel);
    } catch (RunError& error) {
        if (error.hint() == Hint::NoSuchFile) error.withHint(Hint::MissingCounterFile);
        throw;
    }
    CounterFile file{channels.fileName(channel), {}, {}};
    int read = 0;
    try {
        for (; read < count; ++read)
            file.values[static_cast<std::size_t>(read)] = channels.readNumber(channel);
    } catch (RunError& error) {
        const std::string head(channels.firstBytes(channel));
        if (auto warning = counterFileWarning(file.name, head, kHostShell, std::nullopt)) {
            warnings.push_back(*warning);
        }
        if (error.code() == code::kInputPastEnd) {
            error.withAction(read == 0 ? "holds no number" : "ends after its first number");
            if (error.hint() == Hint::None) error.withHint(Hint::CreateCounterFile);
        }
        throw;
    }
    file.head = channels.firstBytes(channel);
    channels.closeChannel(channel);
    return file;
}

}  // namespace ry
