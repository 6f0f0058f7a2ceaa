#pragma once
// Reading a number from the characters of one field, as they come: an
// optional sign, digits with an optional point, an optional exponent (E or
// D, either case, optional sign, digits). The first character that does not
// fit ends the number; the rest of the field is passed over. Blanks, TAB, LF
// and CR are ignored wherever they stand. A field of any length costs no
// more memory than a few hundred digits.

#include <cstddef>
#include <string>
#include <string_view>

namespace ry {

class NumberParser {
public:
    /// Takes the next character of the field.
    void take(int c);

    /// The value as a single, correctly rounded (ties to even); raises
    /// `code::kOverflow` beyond the range of a single. Underflow gives 0.
    float value() const;

    /// True when every character taken so far belonged to the number and
    /// it has a digit: the field is a number and nothing else.
    bool wholeNumber() const { return anyDigit_ && state_ != State::Done; }

private:
    enum class State { Start, Integer, Fraction, ExponentSign, Exponent, Done };
    // Far more than it takes to round to a single; what comes after them
    // counts only as "not zero", which settles a value on a midpoint.
    static constexpr std::size_t kKeptDigits = 800;

    void addDigit(int c);

    State state_ = State::Start;
    bool negative_ = false;
    bool anyDigit_ = false;
    std::string digits_;           // significant digits, value 0.digits x 10^shift
    bool droppedNonZero_ = false;  // a digit beyond the kept ones was not 0
    long long shift_ = 0;
    bool exponentNegative_ = false;
    long long exponent_ = 0;
};

/// The end of the data for `readNumberField`'s source.
inline constexpr int kNoMoreBytes = -1;

/// Reads the next field of a number from `in`, which has `int get()` (a
/// byte, or kNoMoreBytes at the end), `int peek()` and `void unget()`, and
/// leaves `in` at the start of the field after it. Blanks before the field
/// are skipped; a comma, a blank or a CR ends it, with the LF after the CR;
/// LF and TAB inside it are passed over (with a CR right after a LF), NUL
/// vanishes. False at the end of the data, before any field.
template <typename Source>
bool readNumberField(Source& in, NumberParser& parser) {
    int b = in.get();
    while (b == ' ') b = in.get();
    if (b == kNoMoreBytes) return false;
    bool skipBlanksAfter = false;
    for (;; b = in.get()) {
        if (b == kNoMoreBytes || b == ' ') {
            skipBlanksAfter = true;
            break;
        }
        if (b == ',') break;
        if (b == 13) {
            if (in.peek() == 10) in.get();
            break;
        }
        if (b == 10) {
            parser.take(b);
            if (in.peek() == 13) in.get();
            continue;
        }
        if (b != 0) parser.take(b);
    }
    if (skipBlanksAfter) {
        int c = in.get();
        while (c == ' ') c = in.get();
        if (c == 13) {
            if (in.peek() == 10) in.get();
        } else if (c != ',' && c != kNoMoreBytes) {
            in.unget();
        }
    }
    return true;
}

}  // namespace ry
