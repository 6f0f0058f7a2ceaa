// The fast line scanner must agree with reading the lines one by one, on
// any bytes, wherever the blocks of the file happen to end.

#include "scan/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/channels.h"
#include "platform/cpu.h"
#include "scan/parallel_scan.h"
#include "support/fake_files.h"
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

// Text with everything the scan notes: UTF-8 and CP437 bytes, lines that
// look like separators, wide lines, lines ended by a LF alone, and the rare
// bytes, between runs of ordinary lines.
std::string notableLibrary(std::mt19937& rng, std::size_t size, int oddPercent) {
    std::string out;
    std::uniform_int_distribution<int> pick(0, 99);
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
            out += odd[static_cast<std::size_t>(pick(rng)) % std::size(odd)];
        } else if (kind < 55) {
            out += std::string(static_cast<std::size_t>(pick(rng) % 78), 'q') + "\r\n";
        } else if (kind < 80) {
            out += "^\r\n";
        } else if (kind < 85) {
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
    return detail::runnableScanners();
}

class ScannerChoice {
public:
    explicit ScannerChoice(const detail::Scanner* s) : saved_(detail::activeScanner()) {
        forceLineScanner(s->name);
    }
    ~ScannerChoice() { forceLineScanner(saved_->name); }

private:
    const detail::Scanner* saved_;
};

TEST(LineScan, VariantsAreChosenByName) {
    // Every variant this processor runs can be forced by its name, and
    // nothing happens for a name that runs nowhere or not here.
    const std::vector<const detail::Scanner*> runnable = detail::runnableScanners();
    ASSERT_FALSE(runnable.empty());
    EXPECT_STREQ(runnable.back()->name, "portable");  // needs nothing, so always runs
    // The best one runs, unless this run of the tests forces another.
    const char* forced = std::getenv("RY_FG20_SCANNER");
    EXPECT_STREQ(lineScanKind(), forced != nullptr ? forced : runnable.front()->name);
    ScannerChoice keep(detail::activeScanner());
    for (const detail::Scanner* scanner : runnable) {
        EXPECT_TRUE(forceLineScanner(scanner->name)) << scanner->name;
        EXPECT_STREQ(lineScanKind(), scanner->name);
    }
    const detail::Scanner* before = detail::activeScanner();
    for (const char* name : {"", "mmx", "AVX2", "avx2 "}) {
        EXPECT_FALSE(forceLineScanner(name)) << name;
        EXPECT_EQ(detail::activeScanner(), before) << name;
    }
}

// A processor with SSE2 (every x86-64 one, and 32-bit ones that have it)
// or NEON (every 64-bit ARM one, and 32-bit ones that have it) runs that
// variant: the build gives it to each processor family that can have it.
TEST(LineScan, TheVectorUnitOfTheProcessorIsUsed) {
    std::vector<std::string> names;
    for (const detail::Scanner* scanner : detail::runnableScanners()) {
        names.push_back(scanner->name);
    }
    auto runs = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const unsigned features = cpuFeatures();
    EXPECT_TRUE((features & kCpuSse2) == 0 || runs("sse2"));
    EXPECT_TRUE((features & kCpuNeon) == 0 || runs("neon"));
}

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
                for (std::size_t offset : {0u, 1u, 31u, 63u}) {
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
    // A rare byte at the start of a line after 16 KiB of clean lines, at
    // every position around that multiple of the fast path's 512 bytes.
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

TEST(LineScan, OddBytesAndLinesAcrossGroupEdges) {
    // The fast path takes 512 bytes at a time and keeps its state at the
    // last line end of each: move every kind of thing it leaves to the exact
    // rules across two such edges of a clean run of CP437 lines, with
    // stray separator bytes in text it should pass itself.
    std::string base;
    for (int i = 0; base.size() < 1600; ++i) {
        base += i % 4 == 0   ? "^\r\n"
                : i % 4 == 1 ? "x^2 is more than x, \x82t\x82\r\n"
                             : "Smile ^_^ and go on\r\n";
    }
    const std::string odd[] = {std::string(1, '\0'),
                               "\x1a",
                               "\n",
                               "\r",
                               "^ ",
                               " ^",
                               "\t^",
                               "^^",
                               "\xc3\xa9",
                               std::string(79, 'w'),
                               std::string(200, 'w') + "\r\n"};
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const std::string& thing : odd) {
            for (std::size_t at = 440; at < 1100; ++at) {
                if ((at % 512 > 60 && at % 512 < 452) ||
                    (at % 3 != 0 && at % 512 > 8 && at % 512 < 504)) {
                    continue;
                }
                const std::string content = base.substr(0, at) + thing + base.substr(at);
                for (std::uint64_t limit : {std::uint64_t{40}, ~std::uint64_t{0}}) {
                    const test::ScanOutcome fast =
                        test::scanInPieces(content, limit, 1 << 20, 0, false);
                    const test::ScanOutcome exact =
                        test::scanInPieces(content, limit, 1 << 20, 0, true);
                    ASSERT_EQ(fast, exact)
                        << scanner->name << " " << testing::PrintToString(thing) << " at " << at
                        << " limit " << limit << "\n  fast:  " << test::describe(fast)
                        << "\n  exact: " << test::describe(exact);
                }
            }
        }
        // The stray separator bytes in text are the fast path's own: only
        // the first 512 bytes, whose CP437 letter tells the text is not
        // UTF-8, and the last line's bytes go to the exact rules.
        const test::ScanOutcome clean =
            test::scanInPieces(base, ~std::uint64_t{0}, 1 << 20, 0, false);
        EXPECT_LT(clean.state.bytesByRules, 512u + 100u) << scanner->name;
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
            const int oddPercent = round % 4 == 0 ? 0 : round % 4 == 1 ? 1 : 6;
            const std::string content = notableLibrary(rng, 100 + rng() % 40000, oddPercent);
            const std::size_t piece = pieces[rng() % std::size(pieces)];
            const std::size_t offset = rng() % 64;
            // What the library warnings ask for, other lengths of wide
            // line (one shorter than a chunk) without the lookalikes or
            // UTF-8, and nothing at all.
            const LineWatch watches[] = {kLibraryWatch, {70, false, true}, {40, true, false}, {}};
            const LineWatch& watch = watches[round / 4 % 4];
            for (std::uint64_t limit : {std::uint64_t{5}, ~std::uint64_t{0}}) {
                const test::ScanOutcome fast =
                    test::scanInPieces(content, limit, piece, offset, false, watch);
                const test::ScanOutcome exact =
                    test::scanInPieces(content, limit, piece, offset, true, watch);
                ASSERT_EQ(fast, exact) << scanner->name << " round " << round << " piece " << piece
                                       << " offset " << offset << " limit " << limit << " watch "
                                       << round % 3 << "\n  fast:  " << test::describe(fast)
                                       << "\n  exact: " << test::describe(exact);
                const LineNotes& n = fast.state.notes;
                EXPECT_TRUE(watch.wideLine != 0 || n.wideLines == 0);
                EXPECT_TRUE(watch.lookalikes || n.lookalikes == 0);
                EXPECT_TRUE(watch.utf8 || (n.multiByteSequences == 0 && !n.notUtf8));
            }
        }
    }
}

TEST(LineScan, NotesEveryOddLineAtEveryPosition) {
    // One odd line moved across two chunks of clean lines, each scanned whole.
    std::string base;
    for (int i = 0; i < 40; ++i) base += i % 3 == 0 ? "^\r\n" : "some words\r\n";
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
                const std::string content = base.substr(0, at) + line + base.substr(at);
                for (std::size_t offset : {0u, 1u, 33u, 63u}) {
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

TEST(LineScan, ExactRulesNoteTheOddLines) {
    struct Case {
        std::string content;
        std::uint64_t lines, foundLine, loneLineFeeds, wideLines, firstWideLine, lookalikes;
        std::uint64_t firstLookalike, multiByteSequences;
        bool notUtf8;
    };
    const std::string wide(79, 'w');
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

// Lines of another byte are counted as the exact rules count them, a byte
// with rules of its own (a line end, NUL, 26) or a blank as much as "^".
TEST(LineScan, LinesOfAnyByteAsTheExactRulesCountThem) {
    std::mt19937 rng(26);
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const char wanted : {'^', '\r', '\n', '\0', '\x1a', ' ', 'a'}) {
            const std::string content = notableLibrary(rng, 20000, 6);
            const ScanRequest request{wanted, ~std::uint64_t{0}, kMaxLineLength, kLibraryWatch};
            LineScanState fast;
            LineScanState exact;
            const ScanResult a = scanLines(content.data(), content.size(), request, fast);
            const ScanResult b = scanLinesExactly(content.data(), content.size(), request, exact);
            EXPECT_EQ(a.consumed, b.consumed) << scanner->name << " " << int{wanted};
            EXPECT_EQ(fast.found, exact.found) << scanner->name << " " << int{wanted};
            EXPECT_EQ(fast.lines, exact.lines) << scanner->name << " " << int{wanted};
            EXPECT_EQ(fast.notes.foundLine, exact.notes.foundLine) << scanner->name;
            EXPECT_EQ(fast.notes.lookalikes, exact.notes.lookalikes) << scanner->name;
        }
    }
}

TEST(LineScan, OneCp437ByteLeavesTheRestToTheFastPath) {
    // The first byte above 127 starts what could be a UTF-8 sequence and
    // the next one breaks it: from then on the text is CP437, and the rest
    // of a long library, accented letters and box drawing included, must
    // still be passed over by the fast path, not by the byte-by-byte rules.
    const std::string starts[] = {
        "\xc9\xcd\xcd\xbb\r\n",  // a box's corner and edges
        "\xe3 r\xfd\r\n",        // pi, a blank
        "x \xf2 y\r\n",          // greater or equal
        "\xc3\r\n",              // a lead byte alone at the end of a line
        "\xe0\xe1\r\n",          // alpha, sharp s
    };
    std::string body;
    while (body.size() < (std::size_t{1} << 20)) {
        body += "Caf\x82 au lait, \x84t\x82 \x96 \xb3 \xc4\xc4 \xe3r\xfd\r\n";
        body += std::string(60, 'w') + "\r\n^\r\n";
    }
    for (const detail::Scanner* scanner : scannersOfThisMachine()) {
        ScannerChoice choice(scanner);
        for (const std::string& start : starts) {
            const std::string content = "First quote\r\n" + start + "^\r\n" + body;
            const test::ScanOutcome o =
                test::scanInPieces(content, ~std::uint64_t{0}, 1 << 20, 0, false);
            ASSERT_EQ(o.error, 0);
            EXPECT_TRUE(o.state.notes.notUtf8) << scanner->name;
            EXPECT_LT(o.state.bytesByRules, content.size() / 50)
                << scanner->name << " " << testing::PrintToString(start);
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
            // The same where wide lines are watched, which follows line lengths otherwise.
            const auto counted = [](const std::string& library) {
                return test::passLinesState(library, ~std::uint64_t{0}, 1 << 20, nullptr,
                                            kLibraryWatch);
            };
            EXPECT_EQ(counted(ok).state.found, 1u) << lead;
            EXPECT_EQ(counted(tooLong).error, 5) << lead;
        }
    }
}

// Large files are passed over in memory, a window at a time, and in pieces
// on several threads; the sizes are made small so that windows and pieces
// end everywhere.

// Mapped from the first byte, in windows of `window` bytes, in pieces of
// about `piece` bytes on `threads` threads.
MappedReading mappedIn(std::size_t window, std::size_t piece, unsigned threads) {
    MappedReading how;
    how.mapFrom = 0;
    how.window = window;
    how.threadsFrom = 0;
    how.piece = piece;
    how.threads = threads;
    return how;
}

TEST(PiecesOfLines, CutsAreWhereLinesCertainlyStart) {
    const struct {
        std::string bytes;
        std::size_t from;
        std::size_t start;  // 0: none
    } cases[] = {
        {"ab\rcd", 1, 3},       {"ab\r\ncd", 1, 4},  // after the LF of the CR LF
        {"ab\rcd", 3, 3},                            // the CR right before `from`
        {"\n\rcd\r", 1, 0},                          // a CR after a text LF is text
        {"a\n\0\rcd\re", 1, 0},                      // ... also with NUL between
        {"a\n\rb\rcd", 1, 5},                        // the next CR then
        {"\x1a\rcd", 1, 0},                          // after the end of the data
        {"a\r\rb", 1, 2},                            // a CR after a CR ends a line
        {"ab\r", 1, 0},                              // nothing after the CR
        {"ab\r\n", 1, 0},                            // nothing after the CR LF
    };
    for (const auto& k : cases) {
        EXPECT_EQ(certainLineStart(k.bytes.data(), k.bytes.size(), k.from, k.bytes.size()), k.start)
            << testing::PrintToString(k.bytes) << " from " << k.from;
    }
}

TEST(PiecesOfLines, EveryCutStartsALineOfTheExactRules) {
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        const std::string content = randomLibrary(rng, 100 + rng() % 4000, 5 + round % 60);
        const std::size_t piece = 1 + rng() % 200;
        std::vector<std::size_t> cuts{0};
        for (std::size_t i = 1; i * piece < content.size(); ++i) {
            if (const std::size_t start = pieceStart(content.data(), content.size(), piece, i)) {
                ASSERT_GE(start, i * piece);
                ASSERT_LE(start, (i + 1) * piece);
                cuts.push_back(start);
            }
        }
        cuts.push_back(content.size());
        ASSERT_EQ(cuts.front(), 0u);
        ASSERT_EQ(cuts.back(), content.size());
        for (std::size_t i = 1; i + 1 < cuts.size(); ++i) {
            ASSERT_LT(cuts[i - 1], cuts[i]);
            LineScanState state;
            try {
                const ScanRequest request{'^', ~std::uint64_t{0}, ~std::size_t{0}, {}};
                if (scanLinesExactly(content.data(), cuts[i], request, state).stop !=
                    ScanStop::BlockDone) {
                    break;  // the data ended before
                }
            } catch (const RunError&) {
                break;
            }
            EXPECT_EQ(state.lineLength, 0u) << round << " cut " << cuts[i];
            EXPECT_FALSE(state.afterLineFeed) << round << " cut " << cuts[i];
            EXPECT_FALSE(state.pendingLineFeed && content[cuts[i]] == '\n')
                << round << " cut " << cuts[i];
        }
    }
}

TEST(PiecesOfLines, MappedPassesAgreeWithReadingLineByLine) {
    std::mt19937 rng(20261221);
    const std::size_t windows[] = {1, 64, 333, 5000, 1 << 20};
    const std::size_t pieces[] = {1, 2, 5, 40, 300};
    for (int round = 0; round < 400; ++round) {
        const std::string content = randomLibrary(rng, 50 + rng() % 5000, 3 + round % 40);
        MappedReading how = mappedIn(windows[rng() % std::size(windows)],
                                     pieces[rng() % std::size(pieces)], 1 + rng() % 4);
        // Most skips map windows that grow from what the first block says.
        how.leastSkipWindow =
            round % 3 == 0 ? how.window : 1 + static_cast<std::size_t>(round % 50);
        // A read piece smaller than the file: part of it is in the buffer
        // before the mapping takes over.
        const std::size_t readPiece = round % 2 ? 1 << 20 : 1 + rng() % 100;
        for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3},
                                    std::uint64_t{17}, std::uint64_t{200}, ~std::uint64_t{0}}) {
            ASSERT_EQ(byPassLines(content, limit, readPiece, &how),
                      byReadLine(content, limit, readPiece))
                << "round " << round << " limit " << limit << " window " << how.window << " piece "
                << how.piece << " threads " << how.threads << " least skip window "
                << how.leastSkipWindow;
        }
    }
}

TEST(PiecesOfLines, MappedPassesKeepWhatTheScannerNotes) {
    // Line numbers, wide lines, lookalike separators and UTF-8 sequences
    // noted piece by piece add up to what one pass from the front notes.
    std::mt19937 rng(20261222);
    const std::string extras[] = {"\xC3\xA9", "\xE2\x82\xAC", "\x82", " ^ \r\n",
                                  std::string(90, 'w') + "\r\n"};
    for (int round = 0; round < 300; ++round) {
        std::string content = randomLibrary(rng, 200 + rng() % 6000, 3 + round % 20);
        for (int n = static_cast<int>(rng() % 8); n > 0; --n) {
            // UTF-8 text alone in most rounds, a CP437 byte in a few.
            const std::size_t kind = rng() % (round % 4 == 0 ? 5 : 4);
            const std::string& extra = extras[kind == 2 && round % 4 != 0 ? 0 : kind];
            content.insert(rng() % content.size(), extra);
        }
        const MappedReading how = mappedIn(1 + rng() % 3000, 1 + rng() % 400, 1 + rng() % 4);
        for (std::uint64_t limit : {std::uint64_t{3}, ~std::uint64_t{0}}) {
            const test::ScanOutcome mapped = test::passLinesState(content, limit, 1 << 20, &how);
            const test::ScanOutcome read = test::passLinesState(content, limit, 1 << 20);
            ASSERT_EQ(mapped, read) << "round " << round << " limit " << limit << "\nmapped "
                                    << describe(mapped) << "\nread   " << describe(read);
        }
    }
}

TEST(PiecesOfLines, PiecesEndingAtEveryKindOfByte) {
    // Pieces and windows of every small size, so that their ends fall
    // inside a CR LF, after a lone CR, next to NUL, LF, "^" and 26.
    using namespace std::string_literals;
    const std::string fixtures[] = {
        "q\r\n^\r\nab\rc\n\r^\r\n\0^\r\n^\0\r\n\n^\r\n^\r\r\n^\r\n\x1a^\r\n"s,
        "^\r\n^\r^\r\n\n\r\n^\r\n^\r\nx\r\n^"s,
        "\r\n^\r\n\0\r\n^\r\n\n\0\r^\r\n^\r\nzz\x1a\r\n^\r\n"s,
    };
    for (const std::string& content : fixtures) {
        for (std::size_t piece = 1; piece <= content.size(); ++piece) {
            for (std::size_t window : {std::size_t{3}, std::size_t{10}, content.size()}) {
                for (unsigned threads : {2u, 3u}) {
                    const MappedReading how = mappedIn(window, piece, threads);
                    for (std::uint64_t limit = 0; limit <= 9; ++limit) {
                        const std::uint64_t l = limit == 9 ? ~std::uint64_t{0} : limit;
                        ASSERT_EQ(byPassLines(content, l, 1 << 20, &how),
                                  byReadLine(content, l, 1 << 20))
                            << testing::PrintToString(content) << " piece " << piece << " window "
                            << window << " threads " << threads << " limit " << l;
                    }
                }
            }
        }
    }
}

TEST(PiecesOfLines, LongLinesAcrossPiecesAndWindows) {
    // A line over many pieces (no cut can fall in it) and windows, up to and
    // one past the longest line, with separators before and after.
    for (std::size_t length : {kMaxLineLength, kMaxLineLength + 1}) {
        std::string content;
        for (int i = 0; i < 50; ++i) content += "words\r\n^\r\n";
        content += std::string(length, 'x') + "\r\n";
        for (int i = 0; i < 50; ++i) content += "^\r\nwords\r\n";
        for (std::size_t window : {std::size_t{1000}, std::size_t{1} << 20}) {
            const MappedReading how = mappedIn(window, 100, 4);
            for (std::uint64_t limit : {std::uint64_t{50}, std::uint64_t{51}, ~std::uint64_t{0}}) {
                const test::LineOutcome mapped = byPassLines(content, limit, 1 << 20, &how);
                EXPECT_EQ(mapped, byReadLine(content, limit, 1 << 20))
                    << length << " window " << window << " limit " << limit;
                const int tooLong = limit > 50 ? 5 : 105;  // while passing, or after it
                EXPECT_EQ(mapped.error, length > kMaxLineLength ? tooLong : 0);
            }
        }
    }
}

TEST(PiecesOfLines, AFileThatShrankFailsWhereAScanFromTheFrontWouldMeetIt) {
    std::string content;
    for (int i = 0; i < 400; ++i) content += "some words\r\n^\r\n";
    // (A mapped read of the fake fails when its bytes reach the cut, so the
    // count is reached before it only on several threads, in a piece of its
    // own.)
    const struct {
        std::size_t readableUpTo;
        std::uint64_t limit;
        unsigned threads;
        bool fails;
    } cases[] = {
        {content.size() / 2, ~std::uint64_t{0}, 1, true},
        {content.size() / 2, ~std::uint64_t{0}, 4, true},
        {content.size() - 1, ~std::uint64_t{0}, 4, true},
        {content.size() / 2, 10, 4, false},  // the count is reached before
        {content.size() / 2, 300, 4, true},
        {0, 10, 4, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "cut at " << k.readableUpTo << " limit " << k.limit
                                        << " threads " << k.threads);
        test::FakeFileSystem fs;
        fs.files["RY-QUOTE.LIB"] = content;
        fs.readableUpTo = k.readableUpTo;
        Channels channels(fs);
        channels.setMappedReading(mappedIn(1 << 20, 500, k.threads));
        channels.openInput("ry-quote.lib", 1);
        try {
            EXPECT_EQ(channels.passLines(1, '^', k.limit), 10u);
            EXPECT_FALSE(k.fails);
            EXPECT_EQ(channels.readLine(1), "some words");  // read on after the skip
        } catch (const RunError& e) {
            EXPECT_TRUE(k.fails);
            EXPECT_EQ(e.code(), 57);
            EXPECT_EQ(e.file(), "RY-QUOTE.LIB");
            EXPECT_EQ(e.action(), "changed while the run read it");
            EXPECT_EQ(e.hint(), Hint::LibraryChanged);
        }
    }
}

// A file too small to map is read; one mostly on the disk is mapped too,
// and passed over on the calling thread alone, from the front.
TEST(PiecesOfLines, SmallFilesAreReadAndUncachedOnesPassedOverInOrder) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += "words\r\n^\r\n";
    for (bool inMemory : {true, false}) {
        for (std::uint64_t mapFrom : {std::uint64_t{0}, std::uint64_t{content.size() + 1}}) {
            for (std::size_t readableUpTo : {std::size_t{0}, ~std::size_t{0}}) {
                test::FakeFileSystem fs;
                fs.files["F"] = content;
                fs.inMemory = inMemory;
                fs.readPiece = 1 << 20;
                fs.readableUpTo = readableUpTo;  // 0: a mapped read fails
                MappedReading how = mappedIn(1 << 20, 10, 2);
                how.mapFrom = mapFrom;
                Channels channels(fs);
                channels.setMappedReading(how);
                channels.openInput("F", 1);
                const bool mapped = mapFrom == 0;
                const std::string where = std::to_string(inMemory) + " " + std::to_string(mapFrom) +
                                          " " + std::to_string(readableUpTo);
                int error = 0;
                try {
                    EXPECT_EQ(channels.passLines(1, '^', ~std::uint64_t{0}), 100u) << where;
                } catch (const RunError& e) {
                    error = e.code();
                }
                EXPECT_EQ(error, mapped && readableUpTo == 0 ? 57 : 0) << where;
                // (Read: the file in two, or after a whole mapped pass its end.)
                const int reads = !mapped ? 2 : readableUpTo == 0 ? 0 : 1;
                EXPECT_EQ(fs.calls(test::FileOp::Read), reads) << where;
                if (mapped && !inMemory) {
                    EXPECT_EQ(fs.mappedReaders, std::set{std::this_thread::get_id()}) << where;
                }
            }
        }
    }
}

// A skip maps, and looks at the residency of, about what the separators
// read before it say it needs, in windows that grow until it is done; a
// count of them all maps the rest of the file at once.
TEST(PiecesOfLines, ASkipMapsAboutWhatItNeeds) {
    const auto quotes = [](int n, const std::string& text) {
        std::string s;
        for (int i = 0; i < n; ++i) s += text + std::to_string(i) + "\r\n^\r\n";
        return s;
    };
    const std::string uniform = quotes(40000, "q");
    // Short quotes in the first block read, then long ones: the estimate
    // falls short, and the windows grow.
    const std::string growing = quotes(400, "q") + quotes(4000, std::string(300, 'w'));
    const struct {
        const std::string& content;
        std::uint64_t limit;
        std::uint64_t found;
        std::size_t windows;  // 0: more than one
    } cases[] = {
        {uniform, 1000, 1000, 1},   {uniform, 39000, 39000, 1}, {uniform, kNoLimit, 40000, 1},
        {uniform, 50000, 40000, 1}, {growing, 2000, 2000, 0},   {growing, kNoLimit, 4400, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.content.size() << " bytes, limit " << k.limit);
        test::FakeFileSystem fs;
        fs.files["F"] = k.content;
        fs.readPiece = 4096;
        MappedReading how = mappedIn(std::size_t{1} << 30, 1000, 2);
        how.leastSkipWindow = 1000;
        Channels channels(fs);
        channels.setMappedReading(how);
        channels.openInput("F", 1);
        ASSERT_EQ(channels.passLines(1, '^', k.limit), k.found);
        if (&k.content == &uniform && k.found < 40000) {
            EXPECT_EQ(channels.readLine(1), "q" + std::to_string(k.found));  // read on after it
        }
        ASSERT_FALSE(fs.mappedWindows.empty());
        const auto [from, length] = fs.mappedWindows.front();
        EXPECT_EQ(fs.sampledWindows, std::vector{fs.mappedWindows.front()});
        if (k.windows == 1) {
            EXPECT_EQ(fs.mappedWindows.size(), 1u);
        } else {
            EXPECT_GT(fs.mappedWindows.size(), 2u);
            for (std::size_t i = 1; i + 1 < fs.mappedWindows.size(); ++i) {
                EXPECT_EQ(fs.mappedWindows[i].second, 2 * fs.mappedWindows[i - 1].second);
            }
        }
        // Where the count is reached, and what the skip mapped beyond it.
        std::size_t end = k.content.size();
        if (k.limit < k.found + 1) {
            end = 0;
            for (std::uint64_t n = 0; n < k.limit; ++n) end = k.content.find("\n^\r\n", end) + 4;
        }
        EXPECT_LE(from + length, k.limit == kNoLimit ? k.content.size() : from + 3 * (end - from));
        if (k.limit == kNoLimit) {
            EXPECT_EQ(from + length, k.content.size());
        }
    }
}

}  // namespace
}  // namespace ry
