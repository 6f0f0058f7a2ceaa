// Two runs started together in one board, many times over. The program
// takes no lock, so both may read the same counter; but each file is
// replaced whole, so afterwards every file is a complete one that some
// order of the two runs could have left, and no temporary remains.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "system/system_support.h"

namespace ry::systest {
namespace {

constexpr int kRounds = 50;

// A library of some megabytes, so that the runs overlap for a while.
struct Library {
    fs::path path;
    std::size_t quotes = 0;
};

const Library& library() {
    static TempDir dir("concurrency-library");
    static const Library made = [] {
        Library lib;
        lib.path = dir.path() / "library";
        lib.quotes = writeLibrary(lib.path, 20u << 20, 5);
        return lib;
    }();
    return made;
}

void lay(const Board& board, std::size_t current) {
    board.linkFile(kLibraryFile, library().path);
    board.write(kCounterFile, counterText(current, library().quotes));
    board.write(kPlainFile, "old plain bulletin\r\n");
    board.write(kAnsiFile, "old ANSI bulletin\r\n");
}

// The entries a run may leave for one file.
using Choices = std::map<std::string, std::set<std::string>>;

// Runs `first` and `second` together kRounds times; each board afterwards
// must hold, for every entry, one of `choices`, and nothing else.
void runTogether(std::size_t current, const std::vector<std::string>& first,
                 const std::vector<std::string>& second, const Choices& choices) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Board board;
        lay(board, current);
        Outcome a, b;
        {
            Gate gate;
            // Which one is forked first alternates.
            Process one(programCommand(round % 2 ? second : first), board.dir(),
                        board.work() / "one", &gate);
            Process two(programCommand(round % 2 ? first : second), board.dir(),
                        board.work() / "two", &gate);
            gate.open();
            a = one.wait();
            b = two.wait();
        }
        EXPECT_EQ(0, a.status) << a.out;
        EXPECT_EQ(0, b.status) << b.out;
        const Snapshot after = board.snapshot();
        for (const auto& [key, value] : after) {
            auto allowed = choices.find(key);
            if (allowed == choices.end()) {
                ADD_FAILURE() << key << " should not be there";
            } else {
                EXPECT_TRUE(allowed->second.count(value))
                    << key << " is no complete result of the two runs:\n"
                    << differences({{key, *allowed->second.begin()}}, {{key, value}});
            }
        }
        for (const auto& entry : choices) EXPECT_TRUE(after.count(entry.first)) << entry.first;
    }
}

// The board after publishing quotes `current`, `current` + 1, ... in turn.
std::vector<Snapshot> publishedInTurn(std::size_t current, int runs) {
    std::vector<Snapshot> states;
    Board board;
    lay(board, current);
    for (int i = 0; i < runs; ++i) {
        const Outcome run = runProgram(board.dir(), {"/N"}, board.work() / "out");
        EXPECT_EQ(0, run.status) << run.out;
        states.push_back(board.snapshot());
    }
    return states;
}

TEST(Concurrency, TwoPublishingRunsLeaveWholeFilesOfOneQuote) {
    // Both read quote n (counter n + 1 after), or one runs after the other
    // (quote n + 1, counter n + 2).
    const std::size_t n = library().quotes - 1;
    const std::vector<Snapshot> turns = publishedInTurn(n, 2);
    Choices choices;
    for (const Snapshot& state : turns) {
        for (const auto& [key, value] : state) choices[key].insert(value);
    }
    ASSERT_EQ(2u, choices["board/" + kPlainFile].size());
    runTogether(n, {"/N"}, {"/N"}, choices);
}

TEST(Concurrency, PublishingAndCountingLeaveWholeFiles) {
    // Counting keeps the counter it read: n if it read before the
    // publication was in place, n + 1 after.
    const std::size_t n = library().quotes - 1;
    const Snapshot published = publishedInTurn(n, 1).front();
    Choices choices;
    for (const auto& [key, value] : published) choices[key].insert(value);
    Board counted;
    lay(counted, n);
    ASSERT_EQ(0, runProgram(counted.dir(), {"/Q"}, counted.work() / "out").status);
    const std::string key = "board/" + kCounterFile;
    choices[key].insert(counted.snapshot().at(key));
    ASSERT_EQ(2u, choices[key].size());
    runTogether(n, {"/N"}, {"/Q"}, choices);
}

}  // namespace
}  // namespace ry::systest
