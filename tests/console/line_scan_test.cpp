// The fast line scanner must agree with reading the lines one by one, on
// any bytes, wherever the blocks of the file happen to end.

#include "console/line_scan.h"

#include <gtest/gtest.h>

#include <random>

#include "console/channels.h"
#include "base/run_error.h"
#include "support/line_reference.h"

namespace ry {
namespace {

using test::byPassLines;
using test::byReadLine;

// Library-like text: runs of ordinary CR LF lines with separators, and
// `noisePercent` of noise rich in the bytes with rules of their own.
std::string randomLibrary(std::mt19937& rng, std::size_t size, int noisePercent = 12) {
    std::string out;
    std::uniform_int_distribution<int> pick(0, 99);
    const char noise[] = {'\r', '\n', '\0', 26, '^', 'a', ' ', '\t'};
    while (out.size() < size) {
        const int kind = pick(rng);
        if (kind < noisePercent) {
            for (int n = pick(rng) % 6; n >= 0; --n) out += noise[pick(rng) % 8];
        } else if (kind < 60) {
            out += std::string(static_cast<std::size_t>(pick(rng) % 80), 'q') + "\r\n";
        } else if (kind < 85) {
            out += "^\r\n";
        } else if (kind < 90) {
            out += "^\r";  // a CR alone ends a line too
        } else if (kind < 92) {
            out += std::string(static_cast<std::size_t>(pick(rng) * 5), 'L');
        } else if (kind < 94) {
            out += "^";  // the end of the data may follow
        } else {
            out += "\r\n^\r\n";
        }
    }
    out.resize(size);
    return out;
}

std::vector<const detail::Scanner*> scannersOfThisMachine() {
    std::vector<const detail::Scanner*> scanners = {&detail::kPortableScanner};
#if defined(__x86_64__)
    scanners.push_back(&detail::kSse2Scanner);
    if (__builtin_cpu_supports("avx2")) scanners.push_back(&detail::kAvx2Scanner);
#endif
    return scanners;
}

class ScannerChoice {
public:
    explicit ScannerChoice(const detail::Scanner* s) : saved_(detail::activeScanner()) {
        detail::activeScanner() = s;
    }
    ~ScannerChoice() { detail::activeScanner() = saved_; }

private:
    const detail::Scanner* saved_;
};

TEST(LineScan, AgreesWithReadingLineByLine) {
    std::mt19937 rng(20261220);
    const std::size_t pieces[] = {1, 7, 63, 64, 65, 200, 4096, 1 << 20};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (int round = 0; round < 300; ++round) {
            const std::string content = randomLibrary(rng, 50 + rng() % 3000);
            const std::size_t piece = pieces[rng() % std::size(pieces)];
            for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3},
                                        std::uint64_t{17}, ~std::uint64_t{0}}) {
                ASSERT_EQ(byPassLines(content, limit, piece), byReadLine(content, limit, piece))
                    << "scanner " << round << " limit " << limit << " piece " << piece;
            }
        }
    }
}

TEST(LineScan, AgreesOnLongMostlyCleanLibraries) {
    std::mt19937 rng(7);
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (int round = 0; round < 40; ++round) {
            const std::string content = randomLibrary(rng, 20000 + rng() % 100000, round % 3);
            const std::size_t piece = round % 2 ? 1 << 20 : 1000 + rng() % 40000;
            for (std::uint64_t limit : {std::uint64_t{500}, ~std::uint64_t{0}}) {
                ASSERT_EQ(byPassLines(content, limit, piece), byReadLine(content, limit, piece))
                    << scanner->name << " round " << round << " limit " << limit;
            }
        }
    }
}

TEST(LineScan, EveryAlignmentOfTheRareBytes) {
    // A clean run of lines with one rare byte moved across two chunks.
    const std::string base = [] {
        std::string s;
        for (int i = 0; i < 12; ++i) s += i % 3 == 0 ? "^\r\n" : "some words\r\n";
        return s;
    }();
    const std::string rare[] = {std::string(1, '\0'), "\x1a", "\n", "\n\r", "\r", "^"};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const std::string& r : rare) {
            for (std::size_t at = 0; at <= base.size(); ++at) {
                if (at > 70 && at < base.size() - 70 && at % 5 != 0) continue;
                const std::string content = base.substr(0, at) + r + base.substr(at);
                for (std::size_t offset : {0, 1, 31, 63}) {
                    const std::string shifted = std::string(offset, 'x') + "\r\n" + content;
                    for (std::uint64_t limit : {std::uint64_t{2}, ~std::uint64_t{0}}) {
                        ASSERT_EQ(byPassLines(shifted, limit, 1 << 20),
                                  byReadLine(shifted, limit, 1 << 20))
                            << "rare " << int(r[0]) << " at " << at << " offset " << offset;
                    }
                }
            }
        }
    }
}

TEST(LineScan, RareBytesRightAfterABlock) {
    // Blocks are taken from 16 KiB windows, ending at their last CR: put a
    // rare byte at the start of the line after such a window's end.
    std::string lines;
    while (lines.size() < 17000) lines += lines.size() % 7 == 0 ? "^\r\n" : "some words\r\n";
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (std::size_t end = 16370; end <= 16390; ++end) {
            for (const std::string& rare : {std::string(1, '\0'), std::string("\n"),
                                            std::string("\x1a"), std::string("\r")}) {
                std::string content = lines.substr(0, end) + "\r\n" + rare + "^\r\n" + lines;
                ASSERT_EQ(byPassLines(content, ~std::uint64_t{0}, 1 << 20),
                          byReadLine(content, ~std::uint64_t{0}, 1 << 20))
                    << scanner->name << " end " << end << " rare " << int(rare[0]);
            }
        }
    }
}

TEST(LineScan, LongestLineAtEveryChunkPosition) {
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (std::size_t lead = 0; lead < 70; ++lead) {
            const std::string prefix(lead, 'p');
            const std::string ok = prefix + "\r\n" + std::string(kMaxLineLength, 'x') + "\r\n^\r\n";
            const std::string tooLong =
                prefix + "\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\n^\r\n";
            EXPECT_EQ(byPassLines(ok, ~std::uint64_t{0}, 1 << 20).found, 1u) << lead;
            EXPECT_EQ(byPassLines(tooLong, ~std::uint64_t{0}, 1 << 20).error, 5) << lead;
        }
    }
}

}  // namespace
}  // namespace ry
