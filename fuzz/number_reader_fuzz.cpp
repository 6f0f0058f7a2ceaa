// Reading numbers from any bytes: readNumber either gives a finite single
// or raises 62 (the data ended) or 6 (beyond the range of a single), never
// anything else; and where the file's reads happen to end changes neither
// the numbers nor where reading goes on afterwards.
//
// Input: the bytes of the file; two numbers are read, then the lines left.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "channels/channels.h"
#include "fuzz_support.h"
#include "support/fake_files.h"

namespace {

using ry::RunError;

struct Reading {
    std::vector<std::uint32_t> numbers;  // the bits of each single read
    int error = 0;
    std::vector<std::string> lines;  // read after the numbers
    bool operator==(const Reading&) const = default;
};

std::string describe(const Reading& r) {
    std::string text;
    for (std::uint32_t bits : r.numbers) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        text += std::to_string(value) + " ";
    }
    text += "error " + std::to_string(r.error) + ", " + std::to_string(r.lines.size()) + " lines";
    if (!r.lines.empty()) text += ", first " + ry::fuzz::shown(r.lines.front(), 40);
    return text;
}

Reading readTwoNumbers(std::string_view content, std::size_t piece) {
    ry::test::FakeFileSystem fs;
    fs.files["N"] = std::string(content);
    fs.readPiece = piece;
    ry::Channels channels(fs);
    channels.openInput("N", 1);
    Reading r;
    try {
        for (int i = 0; i < 2; ++i) {
            const float value = channels.readNumber(1);
            if (!std::isfinite(value)) {
                ry::fuzz::fail("readNumber gave " + std::to_string(value) + " for " +
                               ry::fuzz::shown(content));
            }
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            r.numbers.push_back(bits);
        }
        for (;;) r.lines.push_back(channels.readLine(1));  // up to kInputPastEnd
    } catch (const RunError& e) {
        r.error = e.code();
        if (r.numbers.size() < 2 && e.code() != ry::code::kInputPastEnd &&
            e.code() != ry::code::kOverflow) {
            ry::fuzz::fail("readNumber raised " + std::to_string(e.code()) + " for " +
                           ry::fuzz::shown(content));
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const Reading whole = readTwoNumbers(content, 1 << 20);
    const Reading bytewise = readTwoNumbers(content, 1);
    if (!(whole == bytewise)) {
        ry::fuzz::fail("reads of one byte and of the whole file differ for " +
                       ry::fuzz::shown(content) + "\n  whole:   " + describe(whole) +
                       "\n  bytewise: " + describe(bytewise));
    }
    return 0;
}
