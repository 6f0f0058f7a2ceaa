// The text of a single: at most seven significant digits, rounded to the
// nearest (ties up) from the exact value; the print form is the write form
// with the sign position in front and one blank after; and what the counter
// file gets written reads back: a whole number below 10^7 exactly, a larger
// one rounded to seven digits, any single as strtof reads its text.
//
// Input: four bytes for the bits of a single (one that is not finite is
// passed over), four for a whole number 0 - 16777216.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/run_error.h"
#include "channels/channels.h"
#include "console/number_text.h"
#include "fuzz_support.h"
#include "support/fake_files.h"

namespace {

using ry::fuzz::fail;

std::string described(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (bits %08x)", static_cast<double>(value), [value] {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }());
    return text;
}

// 10^e, correctly rounded.
double powerOfTen(int e) {
    return std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
}

// The decimal exponent of a finite, non-zero magnitude: 10^e <= m < 10^(e+1).
int decimalExponent(double m) {
    int e = static_cast<int>(std::floor(std::log10(m)));
    while (powerOfTen(e) > m) --e;
    while (powerOfTen(e + 1) <= m) ++e;
    return e;
}

// Checks the shape of a number text: an optional "-", digits with at most
// one point, an optional exponent E+dd or E-dd; at most seven significant
// digits.
void checkShape(const std::string& text, float value) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    int significant = 0;
    bool leading = true;
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (c != '0') leading = false;
            if (!leading) ++significant;
        } else {
            fail("number text " + text + " of " + described(value) + " holds " +
                 ry::fuzz::shown(std::string(1, c)));
        }
    }
    if (i < text.size()) {
        const std::string exponent = text.substr(i);
        const bool ok = exponent.size() == 4 && (exponent[1] == '+' || exponent[1] == '-') &&
                        exponent.find_first_not_of("0123456789", 2) == std::string::npos;
        if (!ok) fail("number text " + text + " of " + described(value) + ": bad exponent");
    }
    if (!anyDigit || significant > 7) {
        fail("number text " + text + " of " + described(value) + " has " +
             std::to_string(significant) + " significant digits");
    }
}

void checkText(float value) {
    const std::string text = ry::numberText(value);
    checkShape(text, value);

    const std::string write = ry::writeForm(value);
    if (write != text) fail("write form " + write + " but number text " + text);
    const std::string print = ry::printForm(value);
    const std::string expected = (write.starts_with('-') ? write : " " + write) + " ";
    if (print != expected) {
        fail("print form \"" + print + "\" of " + described(value) + ", write form " + write);
    }

    // Seven digits rounded to the nearest: off by half a unit of the
    // seventh digit at most. strtod reads the text all but exactly.
    const double exact = static_cast<double>(value);
    const double read = std::strtod(text.c_str(), nullptr);
    if (value == 0) {
        if (read != 0) fail("number text " + text + " of zero");
        return;
    }
    // A tie is off by exactly half a unit; the doubles' own rounding gets
    // some leeway.
    const double halfUnit =
        0.5 * powerOfTen(decimalExponent(std::fabs(exact)) - 6) + std::fabs(exact) * 1e-15;
    if (!(std::fabs(read - exact) <= halfUnit)) {
        fail("number text " + text + " of " + described(value) + " is off by " +
             std::to_string(std::fabs(read - exact) / halfUnit) + " half units");
    }
    // As a single the text may be off by half a step of singles more.
    const float single = std::strtof(text.c_str(), nullptr);
    const float larger = std::fmax(std::fabs(single), std::fabs(value));
    const double halfStep =
        0.5 * (static_cast<double>(std::nextafter(larger, INFINITY)) - static_cast<double>(larger));
    if (!std::isfinite(single) ||
        !(std::fabs(static_cast<double>(single) - exact) <= halfUnit + halfStep)) {
        fail("strtof reads number text " + text + " of " + described(value) + " as " +
             described(single));
    }
}

// Writes both numbers as the counter file gets them and reads them back.
void checkCounterFile(float value, float whole, float wholeExpected) {
    ry::test::FakeFileSystem fs;
    fs.readPiece = 1 << 20;
    {
        ry::Channels out(fs);
        out.openOutput("C", 1);
        out.writeNumber(1, value);
        out.writeNumber(1, whole);
        out.commitAll();
    }
    const std::string file = fs.files["C"];
    ry::Channels in(fs);
    in.openInput("C", 1);
    float first = 0;
    float second = 0;
    try {
        first = in.readNumber(1);
        second = in.readNumber(1);
    } catch (const ry::RunError& e) {
        fail("reading back " + ry::fuzz::shown(file) + " raised " + std::to_string(e.code()));
    }
    const float expected = std::strtof(ry::writeForm(value).c_str(), nullptr);
    if (std::memcmp(&first, &expected, sizeof first) != 0 && !(first == 0 && expected == 0)) {
        fail("counter file " + ry::fuzz::shown(file) + ": read back " + described(first) +
             ", strtof gives " + described(expected));
    }
    if (second != wholeExpected) {
        fail("counter file " + ry::fuzz::shown(file) + ": whole number " + described(whole) +
             " read back as " + described(second));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ry::fuzz::Input input(data, size);
    const auto bits = static_cast<std::uint32_t>(input.number(4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) value = 0;

    const auto n = static_cast<std::int64_t>(input.number(4) % 16777217);
    const float whole = static_cast<float>(n);
    // Eight digits keep seven: the eighth rounds the value up from 5.
    const float wholeExpected = n < 10000000 ? whole : static_cast<float>((n + 5) / 10 * 10);
    if (n < 10000000 && ry::numberText(whole) != std::to_string(n)) {
        fail("number text " + ry::numberText(whole) + " of the whole number " + std::to_string(n));
    }

    checkText(value);
    checkText(whole);
    checkCounterFile(value, whole, wholeExpected);
    return 0;
}
