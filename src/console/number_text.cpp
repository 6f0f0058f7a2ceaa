#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ry {
namespace {

// Magnitude text of a finite, non-negative single.
std::string magnitudeText(float value) {
    if (value == 0.0f) return "0";
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : "INF";  // never from the program's own arithmetic

    // Every single has a finite decimal expansion; glibc prints it exactly
    // given enough digits, so the first eight digits below are exact, not
    // already rounded.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.120e", static_cast<double>(value));
    // buf: d.ddddd...e[+-]xx
    std::string digits;
    digits += buf[0];
    for (const char* p = buf + 2; digits.size() < 8; ++p) digits += *p;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);

    long mantissa = std::strtol(digits.substr(0, 7).c_str(), nullptr, 10);
    if (digits[7] >= '5') ++mantissa;
    if (mantissa == 10000000) {
        mantissa = 1000000;
        ++exponent;
    }
    std::string d = std::to_string(mantissa);
    while (d.size() > 1 && d.back() == '0') d.pop_back();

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
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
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
