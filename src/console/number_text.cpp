#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ry {
namespace {

// A positive single rounded to seven significant digits: `digits` without
// trailing zeros (at least one digit), the value being d.ddd x 10^exponent.
struct SevenDigits {
    std::string digits;
    int exponent = 0;
};

SevenDigits roundToSevenDigits(float value) {
    // Every single has a finite decimal expansion of at most 112 significant
    // digits; to_chars gives it exactly with this many, so the first eight
    // digits below are exact, not already rounded.
    std::array<char, 160> buf;
    const auto written = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                       std::chars_format::scientific, 120);
    // buf: d.ddddd...e[+-]xx
    std::string digits;
    digits += buf[0];
    for (const char* p = buf.data() + 2; digits.size() < 8; ++p) digits += *p;
    const char* exponentText = std::find(buf.data(), written.ptr, 'e') + 1;
    if (*exponentText == '+') ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, written.ptr, exponent);

    long mantissa = 0;
    for (std::size_t i = 0; i < 7; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
    if (digits[7] >= '5') ++mantissa;
    if (mantissa == 10000000) {
        mantissa = 1000000;
        ++exponent;
    }
    std::string d = std::to_string(mantissa);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return {std::move(d), exponent};
}

// Magnitude text of a finite, non-negative single.
std::string magnitudeText(float value) {
    if (value == 0.0f) return "0";
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : "INF";  // never from the program's own arithmetic

    const auto [d, exponent] = roundToSevenDigits(value);
    // The value is d * 10^e with d read as a whole number.
    const int nd = static_cast<int>(d.size());
    const int e = exponent - (nd - 1);
    std::string out;
    if (e >= -7 && e <= 7 && nd + e <= 7) {
        const int intDigits = nd + e;
        if (e >= 0) {
            out = d;
            out.append(static_cast<std::size_t>(e), '0');
        } else if (intDigits > 0) {
            out.append(d, 0, static_cast<std::size_t>(intDigits));
            out += '.';
            out.append(d, static_cast<std::size_t>(intDigits));
        } else {
            out += '.';
            out.append(static_cast<std::size_t>(-intDigits), '0');
            out += d;
        }
        return out;
    }
    out += d[0];
    if (nd > 1) {
        out += '.';
        out.append(d, 1);
    }
    const int exponentSize = std::abs(exponent);
    out += exponent < 0 ? "E-" : "E+";
    if (exponentSize < 10) out += '0';
    return out + std::to_string(exponentSize);
}

}  // namespace

std::string numberText(float value) {
    std::string text;
    if (value < 0) text += '-';
    text += magnitudeText(std::fabs(value));
    return text;
}

std::string numberText(std::int16_t value) {
    return std::to_string(value);
}

std::string printForm(float value) {
    std::string text(1, value < 0 ? '-' : ' ');
    text += magnitudeText(std::fabs(value));
    text += ' ';
    return text;
}

std::string printForm(std::int16_t value) {
    const int magnitude = value < 0 ? -static_cast<int>(value) : value;
    std::string text(1, value < 0 ? '-' : ' ');
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

}  // namespace ry
