/*
 * Collects a number one character at a time and converts it only when asked. The state decides
 * what each character may be, while significant digits gather in a string and a shift records
 * where the point belongs. The conversion joins sign, digits, shift and exponent into one decimal
 * text for strtof.
 */
#include "channels/number_parser.h"

#include <cmath>
#include <cstdlib>

#include "base/run_error.h"

namespace ry {

void NumberParser::take(int c) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || state_ == State::Done) return;
    switch (state_) {
        case State::Start:
            state_ = State::Integer;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                return;
            }
            // Not a sign, so the same character is taken again as a digit or point; the state has
            // already moved on, so this recurses only once.
            take(c);
            return;
        case State::Integer:
        case State::Fraction:
            if (c >= '0' && c <= '9') {
                addDigit(c);
            } else if (c == '.' && state_ == State::Integer) {
                state_ = State::Fraction;
            } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && anyDigit_) {
                state_ = State::ExponentSign;
            } else {
                state_ = State::Done;
            }
            return;
        case State::ExponentSign:
            state_ = State::Exponent;
            if (c == '+' || c == '-') {
                exponentNegative_ = c == '-';
                return;
            }
            take(c);
            return;
        case State::Exponent:
            if (c >= '0' && c <= '9') {
                // The bound keeps the exponent at ten digits at most, far from overflowing a long
                // long.
                if (exponent_ < 1000000000) exponent_ = exponent_ * 10 + (c - '0');
            } else {
                state_ = State::Done;
            }
            return;
        case State::Done:
            return;
    }
}

void NumberParser::addDigit(int c) {
    anyDigit_ = true;
    const bool integer = state_ == State::Integer;
    if (digits_.empty() && c == '0') {
        if (!integer) --shift_;  // a leading zero after the point
        return;
    }
    if (digits_.size() < kKeptDigits) {
        digits_ += static_cast<char>(c);
    } else if (c != '0') {
        droppedNonZero_ = true;
    }
    // Dropped integer digits count too, or the magnitude would shrink. "12.5" gives digits 125 and
    // shift 2; "0.05" gives 5 and -1.
    if (integer) ++shift_;
}

float NumberParser::value() const {
    if (!anyDigit_ || digits_.empty()) return negative_ ? -0.0f : 0.0f;
    const long long exp = shift_ + (exponentNegative_ ? -exponent_ : exponent_);
    // A 1 after the kept digits stands for all that were dropped: it lies
    // below their last place, so it only moves a value off a midpoint.
    const std::string text = (negative_ ? "-0." : "0.") + digits_ + (droppedNonZero_ ? "1" : "") +
                             "e" + std::to_string(exp);
    // Converting straight to float rounds once; going through double could round twice.
    const float narrow = std::strtof(text.c_str(), nullptr);
    if (std::isinf(narrow)) throw RunError(code::kOverflow);
    return narrow;
}

}  // namespace ry
