#include "store/counter_file.h"

#include <string>
#include <vector>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"

namespace ry {
namespace {

constexpr std::string_view kBoardName = "RY-QUOTE.CFG";
constexpr std::size_t kTinyFile = 64;

// A piece of a field that a reader would take for a number of its own.
bool looksNumeric(std::string_view piece) {
    bool digit = false;
    for (char c : piece) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view("+-.EeDd").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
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

std::optional<Warning> counterFileWarning(std::string_view bytes) {
    if (bytes.size() >= kTinyFile) return std::nullopt;
    // A field ends at a comma, a blank or a CR (one right after a LF is
    // dropped inside the field); inside it LF and TAB are passed over and
    // NUL vanishes, so the pieces between them run together into one number.
    std::vector<std::string> all;     // every piece, in order
    std::vector<std::string> merged;  // the pieces of the first field of several
    bool mergedAtLineFeed = false;
    std::vector<std::string> field;
    std::string piece;
    bool lineFeedInField = false;
    bool afterLineFeed = false;
    auto endPiece = [&] {
        if (!piece.empty()) field.push_back(piece);
        piece.clear();
    };
    auto endField = [&] {
        endPiece();
        if (field.size() > 1 && merged.empty()) {
            merged = field;
            mergedAtLineFeed = lineFeedInField;
        }
        all.insert(all.end(), field.begin(), field.end());
        field.clear();
        lineFeedInField = false;
    };
    for (char c : bytes) {
        const bool lineFeed = c == '\n';
        if (c == ',' || c == ' ' || (c == '\r' && !afterLineFeed)) {
            endField();
        } else if (lineFeed || c == '\t') {
            endPiece();
            lineFeedInField = lineFeedInField || lineFeed;
        } else if (c != '\0' && c != '\r') {
            piece += c;
        }
        afterLineFeed = lineFeed;
    }
    endField();
    if (merged.empty()) return std::nullopt;
    for (const std::string& p : all) {
        if (!looksNumeric(p)) return std::nullopt;
    }

    std::string readAs;
    for (const std::string& p : merged) readAs += p;
    std::string rewrite;
    for (const std::string& p : all) rewrite += p + "\\r\\n";

    std::string text = mergedAtLineFeed ? "its lines end in LF alone, which ends no line here: "
                                        : "a TAB is no separator in this file: ";
    text += quotedList(merged) + " were read as one number, " + readAs + "; ";
    text += mergedAtLineFeed ? "write it with CR LF line ends: " : "write one number a line: ";
    text += "printf '" + rewrite + "' > " + std::string(kBoardName);
    return Warning{std::string(kBoardName), text};
}

std::array<float, 2> readCounterFile(Channels& channels, int channel, int count,
                                     Warnings& warnings) {
    try {
        channels.openInput(kCounterFile, channel);
    } catch (RunError& error) {
        if (error.code() == code::kFileNotFound && error.hint() == Hint::None) {
            error.withHint(Hint::CreateCounterFile);
        }
        throw;
    }
    std::array<float, 2> values{};
    int read = 0;
    auto check = [&] {
        if (auto warning = counterFileWarning(channels.firstBytes(channel))) {
            warnings.push_back(*warning);
        }
    };
    try {
        for (; read < count; ++read)
            values[static_cast<std::size_t>(read)] = channels.readNumber(channel);
    } catch (RunError& error) {
        check();
        if (error.code() == code::kInputPastEnd) {
            error.withAction(read == 0 ? "holds no number" : "ends after its first number");
            if (error.hint() == Hint::None) error.withHint(Hint::CreateCounterFile);
        }
        throw;
    }
    check();
    channels.closeChannel(channel);
    return values;
}

}  // namespace ry
