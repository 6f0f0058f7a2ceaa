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

/// The number a whole field holds, as `NumberParser` reads it.
float parseNumberField(std::string_view field);

}  // namespace ry
