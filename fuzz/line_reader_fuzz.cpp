// Passing over lines with the fast scanner must agree with reading them one
// by one: the same count of separator lines "^", the same error, and the
// same lines for readLine afterwards.
//
// Input: a byte for the limit of separators to pass (below 0x80: 0 - 63;
// 0xF0 and above: none; else the count of separator lines in the file less
// 0 - 15, so that the limit falls on the file's last separators), a byte for
// the size of the pieces the file hands out per read, a byte for the scanner
// variant (of those the processor runs), whether the byte 0xFF stands for a long run of text (so
// that lines of the longest length are in reach of short inputs; the first eight do) and whether
// the file is passed over mapped, with sizes of windows and pieces for three threads; the rest is
// the file.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scan/line_scan.h"
#include "support/line_reference.h"

namespace {

using Outcome = ry::test::LineOutcome;

std::string describe(const Outcome& o) {
    std::string text = "found " + std::to_string(o.found) + ", error " + std::to_string(o.error) +
                       ", " + std::to_string(o.rest.size()) + " lines after:";
    for (std::size_t i = 0; i < o.rest.size() && i < 8; ++i)
        text += " " + ry::fuzz::shown(o.rest[i], 40);
    return text;
}

const ry::detail::Scanner* pickScanner(int choice) {
    static const std::vector<const ry::detail::Scanner*> all = ry::detail::runnableScanners();
    return all[static_cast<std::size_t>(choice) % all.size()];
}

constexpr std::size_t kLongRun = 8190;  // four runs and six bytes: the longest line
constexpr int kMostLongRuns = 8;        // the later bytes 0xFF stay as they are

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ry::fuzz::Input input(data, size);
    const std::uint8_t limitByte = input.byte();
    static const std::size_t kPieces[] = {1,  2,  3,   5,   7,   13,   31,   63,
                                          64, 65, 127, 128, 129, 1000, 4096, 1 << 20};
    const std::size_t piece = kPieces[input.byte() % 16];
    const std::uint8_t mode = input.byte();
    ry::forceLineScanner(pickScanner(mode & 3)->name);
    const bool longRuns = (mode & 4) != 0;

    std::string content;
    int runs = 0;
    for (char c : input.rest()) {
        if (longRuns && c == '\xff' && runs < kMostLongRuns) {
            content.append(kLongRun, 'L');
            ++runs;
        } else {
            content += c;
        }
    }

    constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
    std::uint64_t limit = kNoLimit;
    if (limitByte < 0x80) {
        limit = limitByte % 64;
    } else if (limitByte < 0xf0) {
        const std::uint64_t all = ry::test::byReadLine(content, kNoLimit, piece).found;
        const std::uint64_t fewer = limitByte % 16;
        limit = all > fewer ? all - fewer : 0;
    }

    // Mapped: bit 3; the window: bits 4 - 5; the pieces: bits 6 - 7.
    static const std::size_t kWindows[] = {7, 100, 5000, 1 << 20};
    static const std::size_t kThreadPieces[] = {1, 6, 50, 900};
    ry::MappedReading how;
    how.mapFrom = 0;
    how.threadsFrom = 0;
    how.window = kWindows[(mode >> 4) & 3];
    how.piece = kThreadPieces[(mode >> 6) & 3];
    how.threads = 3;
    how.leastSkipWindow = piece;  // a skip's windows grow from about what it needs
    const bool mapped = (mode & 8) != 0;

    const Outcome fast = ry::test::byPassLines(content, limit, piece, mapped ? &how : nullptr);
    const Outcome exact = ry::test::byReadLine(content, limit, piece);
    if (!(fast == exact)) {
        ry::fuzz::fail(std::string("passLines with scanner ") + ry::detail::activeScanner()->name +
                       (mapped ? ", mapped in windows of " + std::to_string(how.window) +
                                     ", pieces of " + std::to_string(how.piece)
                               : std::string()) +
                       ", limit " + std::to_string(limit) + ", piece " + std::to_string(piece) +
                       ", content " + ry::fuzz::shown(content) +
                       "\n  passLines: " + describe(fast) + "\n  readLine:  " + describe(exact));
    }
    // The notes too, from the scanner handed the same pieces at an odd alignment.
    const ry::test::ScanOutcome fastScan =
        ry::test::scanInPieces(content, limit, piece, limitByte % 64, false);
    const ry::test::ScanOutcome exactScan =
        ry::test::scanInPieces(content, limit, piece, limitByte % 64, true);
    if (!(fastScan == exactScan)) {
        ry::fuzz::fail(std::string("scanLines with scanner ") + ry::detail::activeScanner()->name +
                       ", limit " + std::to_string(limit) + ", piece " + std::to_string(piece) +
                       ", content " + ry::fuzz::shown(content) +
                       "\n  fast:  " + ry::test::describe(fastScan) +
                       "\n  exact: " + ry::test::describe(exactScan));
    }
    return 0;
}
