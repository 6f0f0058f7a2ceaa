#pragma once
// The text of a number. The program's numbers are singles (32-bit floats)
// shown with at most seven significant digits, or 16-bit integers (the error
// code). Two forms exist: the print form that the screen and print statements
// use (" 5 ", "-3 "), and the write form of the counter file ("5", "-3").

#include <cstdint>
#include <string>

namespace ry {

/// The number text without any blank: "5", "-3", ".5", "1.234568E+07".
/// The value is cut to seven significant digits of its exact decimal
/// expansion, the eighth digit rounding up from 5 (so a tie rounds up).
std::string numberText(float value);
std::string numberText(std::int16_t value);

/// Print form: sign position (blank or "-"), the digits, one trailing blank.
std::string printForm(float value);
std::string printForm(std::int16_t value);

/// Write form: the number text alone.
inline std::string writeForm(float value) {
    return numberText(value);
}

}  // namespace ry
