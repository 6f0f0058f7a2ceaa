// The fast line scanner must agree with reading the lines one by one, on
// any bytes, wherever the blocks of the file happen to end.

#include "console/line_scan.h"

#include <gtest/gtest.h>

#include <random>

#include "base/run_error.h"
#include "console/channels.h"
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
        // Noise takes its share from the ordinary lines: 12 percent leaves them 48 in 100, 0
        // percent gives them 60, and the other kinds keep theirs.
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
            // Up to 495 bytes without a line end, so whatever comes next continues this line; a
            // "^" after it is then no separator.
            out += std::string(static_cast<std::size_t>(pick(rng) * 5), 'L');
        } else if (kind < 94) {
            out += "^";  // the end of the data may follow
        } else {
            // The leading line end closes any unfinished text, so this "^" stands on a line of its
            // own.
            out += "\r\n^\r\n";
        }
    }
    // The loop leaves at least `size` bytes, so this only cuts and never pads with NULs. The cut
    // can fall anywhere, even between a CR and its LF.
    out.resize(size);
    return out;
}

// Text with everything the scan notes: UTF-8 and CP437 bytes, lines that
// look like separators, wide lines, lines ended by a LF alone, and the rare
// bytes, between runs of ordinary lines.
std::string notableLibrary(std::mt19937& rng, std::size_t size, int oddPercent) {
    std::string out;
    std::uniform_int_distribution<int> pick(0, 99);
    // The first three are whole UTF-8 sequences of two, three and four bytes; "\x82", "\xc3" and
    // "\xb3\xc4" are not valid by themselves. No piece brings a CR LF, so each joins its
    // neighbours: "^ " before "\r\n" makes a line that only looks like a separator.
    const std::string odd[] = {"\xc3\xa9",
                               "\xe2\x80\x94",
                               "\xf0\x9f\x98\x80",
                               "\x82",
                               "\xc3",
                               "\xb3\xc4",
                               "^ ",
                               " ^",
                               "^^",
                               "\t^",
                               " ",
                               "\n",
                               "\r",
                               std::string(1, '\0'),
                               "\x1a",
                               "^"};
    while (out.size() < size) {
        const int kind = pick(rng);
        if (kind < oddPercent) {
            out += odd[pick(rng) % std::size(odd)];
        } else if (kind < 55) {
            out += std::string(static_cast<std::size_t>(pick(rng) % 78), 'q') + "\r\n";
        } else if (kind < 80) {
            out += "^\r\n";
        } else if (kind < 85) {
            // Widths run from 75 to 84, on both sides of the limit: 78 is still ordinary, 79 is
            // wide.
            out += std::string(static_cast<std::size_t>(75 + pick(rng) % 10), 'w') + "\r\n";
        } else if (kind < 90) {
            out += "\r\n";
        } else {
            out += "words and more words\r";
        }
    }
    out.resize(size);
    return out;
}

std::vector<const detail::Scanner*> scannersOfThisMachine() {
    const detail::Scanner* all[4];
    // The braces hold the two ends of a range, not two elements. The array has room for four, so
    // runnableScanners must not fill in more than that.
    return {all, all + detail::runnableScanners(all)};
}

// Makes one scanner the active one for the length of a scope. The choice is shared state, so the
// destructor puts the former one back; that also happens when a failed ASSERT returns from the
// test early, and later tests are not left with the wrong scanner.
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
    // A fixed seed repeats the same texts on every run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 rng(20261220);
    // 63, 64 and 65 put the read edges just before, on and just after a 64-byte boundary; 4096 and
    // more deliver these texts, at most 3049 bytes, in one read.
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
            // Noise of 0, 1 or 2 percent leaves long stretches of plain lines, in texts of 20000
            // to 119999 bytes.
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
        // Four separators of 3 bytes and eight lines of 12 make 108 bytes, so the rare byte meets
        // separators, words and line ends alike.
        for (int i = 0; i < 12; ++i) s += i % 3 == 0 ? "^\r\n" : "some words\r\n";
        return s;
    }();
    const std::string rare[] = {std::string(1, '\0'), "\x1a", "\n", "\n\r", "\r", "^"};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const std::string& r : rare) {
            // The last position is base.size() itself, where the rare byte ends the data and
            // nothing follows to settle its meaning.
            for (std::size_t at = 0; at <= base.size(); ++at) {
                if (at > 70 && at < base.size() - 70 && at % 5 != 0) continue;
                const std::string content = base.substr(0, at) + r + base.substr(at);
                for (std::size_t offset : {0, 1, 31, 63}) {
                    // The extra line moves all that follows by offset + 2 bytes, that is 2, 3, 33
                    // or 65, so the same text meets the chunk edges at other places.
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
        // The range surrounds 16384. At 16382 the CR LF fills the last two bytes of the first 16
        // KiB and the rare byte opens the next; at 16383 the edge falls between CR and LF.
        for (std::size_t end = 16370; end <= 16390; ++end) {
            for (const std::string& rare : {std::string(1, '\0'), std::string("\n"),
                                            std::string("\x1a"), std::string("\r")}) {
                // Each rare byte changes the "^" after it in its own way: a NUL vanishes and
                // leaves a separator, a LF turns the line into text, byte 26 ends the data, and a
                // CR ends an empty line before the separator.
                std::string content = lines.substr(0, end) + "\r\n" + rare + "^\r\n" + lines;
                ASSERT_EQ(byPassLines(content, ~std::uint64_t{0}, 1 << 20),
                          byReadLine(content, ~std::uint64_t{0}, 1 << 20))
                    << scanner->name << " end " << end << " rare " << int(rare[0]);
            }
        }
    }
}

// The fast path notes the same as the exact rules, with the scanner handed
// pieces of any size at any alignment.
TEST(LineScan, NotesWhatTheExactRulesNote) {
    std::mt19937 rng(79);
    const std::size_t pieces[] = {1, 5, 63, 64, 65, 300, 4096, 1 << 20};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (int round = 0; round < 240; ++round) {
            // A quarter of the rounds has no odd pieces, a quarter has 1 percent and half have 6,
            // so both long clean runs and frequent interruptions are scanned.
            const int oddPercent = round % 4 == 0 ? 0 : round % 4 == 1 ? 1 : 6;
            const std::string content = notableLibrary(rng, 100 + rng() % 40000, oddPercent);
            const std::size_t piece = pieces[rng() % std::size(pieces)];
            const std::size_t offset = rng() % 64;
            for (std::uint64_t limit : {std::uint64_t{5}, ~std::uint64_t{0}}) {
                // The last argument picks the path: false lets the chosen scanner work, true
                // applies the exact rules. Everything else is the same for both, so a difference
                // lies between the two paths.
                const test::ScanOutcome fast =
                    test::scanInPieces(content, limit, piece, offset, false);
                const test::ScanOutcome exact =
                    test::scanInPieces(content, limit, piece, offset, true);
                ASSERT_EQ(fast, exact)
                    << scanner->name << " round " << round << " piece " << piece << " offset "
                    << offset << " limit " << limit << "\n  fast:  " << test::describe(fast)
                    << "\n  exact: " << test::describe(exact);
            }
        }
    }
}

TEST(LineScan, NotesEveryOddLineAtEveryPosition) {
    // One odd line moved across two chunks of clean lines, each scanned whole.
    std::string base;
    for (int i = 0; i < 40; ++i) base += i % 3 == 0 ? "^\r\n" : "some words\r\n";
    // Several entries sit at a limit: 78 and 79 bytes before a CR alone, and the same widths after
    // "a\r", where the width has to be measured from that CR and not from the last CR LF.
    const std::string odd[] = {"^ \r\n",
                               " ^\r\n",
                               "^^\r\n",
                               "\xc3\xa9\r\n",
                               "\x82\r\n",
                               "\xe2\x80\r\n",
                               std::string(79, 'w') + "\r\n",
                               std::string(78, 'w') + "\r",
                               std::string(79, 'w') + "\r",
                               "a\nb\r\n",
                               "^\r\r\n",
                               " \t \r\n^\r\n",
                               "a\r" + std::string(79, 'w') + "\r\n",
                               "a\r" + std::string(78, 'w') + "\r\n"};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const std::string& line : odd) {
            for (std::size_t at = 0; at <= base.size(); ++at) {
                // Most positions lie inside a line of the base, whose front part then joins the
                // odd line: "some " before 78 w gives 83 bytes, a wide line.
                const std::string content = base.substr(0, at) + line + base.substr(at);
                for (std::size_t offset : {0, 1, 33, 63}) {
                    const test::ScanOutcome fast =
                        test::scanInPieces(content, ~std::uint64_t{0}, 1 << 20, offset, false);
                    const test::ScanOutcome exact =
                        test::scanInPieces(content, ~std::uint64_t{0}, 1 << 20, offset, true);
                    ASSERT_EQ(fast, exact) << scanner->name << " at " << at << " offset " << offset
                                           << "\n  fast:  " << test::describe(fast)
                                           << "\n  exact: " << test::describe(exact);
                }
            }
        }
    }
}

// The comparing tests show only that the two paths agree. Here the exact rules are held to
// written-out values, so an error common to both paths can be noticed.
TEST(LineScan, ExactRulesNoteTheOddLines) {
    struct Case {
        std::string content;
        // Lines count from 1, and 0 in foundLine, firstWideLine or firstLookalike means there was
        // none.
        std::uint64_t lines, foundLine, loneLineFeeds, wideLines, firstWideLine, lookalikes;
        std::uint64_t firstLookalike, multiByteSequences;
        bool notUtf8;
    };
    const std::string wide(79, 'w');
    // In the third case "^\0 " loses its NUL and becomes the fourth lookalike, while the tab line
    // is none. Once a byte breaks UTF-8, later sequences are not counted: the \xc3\xa9 after the
    // box characters leaves the count at 0. A sequence cut off by the end of the data breaks it
    // too.
    const Case cases[] = {
        {"a\r\n^\r\nb\r\n", 3, 2, 0, 0, 0, 0, 0, 0, false},
        {"a\n^\nb\n", 1, 0, 3, 0, 0, 0, 0, 0, false},
        {std::string("^ \r\n ^\r\n^^\r\n^\r\n\t\r\n^\0 \r", 22), 6, 4, 0, 0, 0, 4, 1, 0, false},
        {"x^\r\n^x\r\n", 2, 0, 0, 0, 0, 0, 0, 0, false},
        {std::string(78, 'w') + "\r\n" + wide + "\r\n" + wide, 3, 0, 0, 2, 2, 0, 0, 0, false},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\r\n^\r\n", 2, 2, 0, 0, 0, 0, 0, 3, false},
        {"\xc9\xcd\xcd\xbb\r\n\xc3\xa9\r\n", 2, 0, 0, 0, 0, 0, 0, 0, true},
        {"\xc3\r\n", 1, 0, 0, 0, 0, 0, 0, 0, true},
        {"\xc3\xa9\xc3", 1, 0, 0, 0, 0, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        const test::ScanOutcome o =
            test::scanInPieces(c.content, ~std::uint64_t{0}, 1 << 20, 0, true);
        const LineNotes& n = o.state.notes;
        EXPECT_EQ(o.state.lines, c.lines) << c.content;
        EXPECT_EQ(n.foundLine, c.foundLine) << c.content;
        EXPECT_EQ(n.loneLineFeeds, c.loneLineFeeds) << c.content;
        EXPECT_EQ(n.wideLines, c.wideLines) << c.content;
        EXPECT_EQ(n.firstWideLine, c.firstWideLine) << c.content;
        EXPECT_EQ(n.lookalikes, c.lookalikes) << c.content;
        EXPECT_EQ(n.firstLookalikes[0], c.firstLookalike) << c.content;
        EXPECT_EQ(n.multiByteSequences, c.multiByteSequences) << c.content;
        EXPECT_EQ(n.notUtf8, c.notUtf8) << c.content;
    }
}

TEST(LineScan, LongestLineAtEveryChunkPosition) {
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        // The long line starts at byte 2 to 71, so its start and its end pass through every
        // position of a 64-byte chunk.
        for (std::size_t lead = 0; lead < 70; ++lead) {
            const std::string prefix(lead, 'p');
            const std::string ok = prefix + "\r\n" + std::string(kMaxLineLength, 'x') + "\r\n^\r\n";
            const std::string tooLong =
                prefix + "\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\n^\r\n";
            // Finding the one separator behind it shows that the longest line was passed over
            // whole and the next line start was not lost.
            EXPECT_EQ(byPassLines(ok, ~std::uint64_t{0}, 1 << 20).found, 1u) << lead;
            EXPECT_EQ(byPassLines(tooLong, ~std::uint64_t{0}, 1 << 20).error, 5) << lead;
        }
    }
}

}  // namespace
}  // namespace ry
