#include "console/print.h"

#include "base/run_error.h"
#include "console/number_text.h"

namespace ry {
namespace {

// What follows a printed item: a line end, nothing, or the move to the next
// print zone.
void endItem(PrintTarget& target, PrintEnd end) {
    switch (end) {
        case PrintEnd::NewLine:
            target.lineEnd();
            break;
        case PrintEnd::Stay:
            break;
        case PrintEnd::NextZone: {
            const int k = target.column() - 1;
            const int n = kZoneWidth - k % kZoneWidth;
            // Only a zone with a whole zone's room after it is reached.
            if (!target.limitedWidth() || target.width() - k >= n + kZoneWidth) {
                target.writeBytes(std::string(static_cast<std::size_t>(n), ' '));
            } else {
                target.lineEnd();
            }
            break;
        }
    }
}

}  // namespace

void printText(PrintTarget& target, std::string_view text, PrintEnd end) {
    // A text that does not fit on the rest of the line starts on the next
    // one, unless the line is still empty (then it is split by wrapping).
    const int room = target.width() - target.column() + 1;
    if (target.limitedWidth() && !text.empty() && static_cast<long>(text.size()) > room &&
        target.column() != 1) {
        target.lineEnd();
    }
    target.writeBytes(text);
    endItem(target, end);
}

void printNumber(PrintTarget& target, float number, PrintEnd end) {
    printText(target, printForm(number), end);
}

void printNumber(PrintTarget& target, std::int16_t number, PrintEnd end) {
    printText(target, printForm(number), end);
}

void tabTo(PrintTarget& target, int column) {
    int t = column - 1;
    if (t < 0) t = 0;
    t %= target.width();
    int k = target.column() - 1;
    if (t < k) {
        target.lineEnd();
        k = 0;
    }
    if (t > k) target.writeBytes(std::string(static_cast<std::size_t>(t - k), ' '));
}

std::string repeatChar(int count, int characterCode) {
    if (count < 0) throw RunError(code::kIllegalFunctionCall);
    return std::string(static_cast<std::size_t>(count), static_cast<char>(characterCode & 0xFF));
}

std::string repeatChar(int count, std::string_view text) {
    if (text.empty()) throw RunError(code::kIllegalFunctionCall);
    return repeatChar(count, static_cast<unsigned char>(text[0]));
}

}  // namespace ry
