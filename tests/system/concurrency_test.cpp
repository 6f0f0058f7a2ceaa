// Two runs started together in one board, many times over. The second to
// take the board's lock waits for the first and works on its result, so
// afterwards the board is exactly what the two runs leave one after the
// other, whichever went first, and no temporary remains.

#include <gtest/gtest.h>

#include <map>
#include <memory>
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

void lay(const Board& board, std::size_t current, std::size_t count = library().quotes) {
    board.linkFile(kLibraryFile, library().path);
    board.write(kCounterFile, counterText(current, count));
    board.write(kPlainFile, "old plain bulletin\r\n");
    board.write(kAnsiFile, "old ANSI bulletin\r\n");
}

// The entries a run may leave for one file.
using Choices = std::map<std::string, std::set<std::string>>;

// Runs `first` and `second` together kRounds times; each board afterwards
// must hold, for every entry, one of `choices`, and nothing else.
void runTogether(std::size_t current, const std::vector<std::string>& first,
                 const std::vector<std::string>& second, const Choices& choices,
                 std::size_t count = library().quotes) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Board board;
        lay(board, current, count);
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
                    << key << " is not what the two runs leave:\n"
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

TEST(Concurrency, TwoPublishingRunsPublishTwoQuotesInTurn) {
    // Quote n, then quote n + 1: the counter ends at n + 2.
    const std::size_t n = library().quotes - 1;
    const Snapshot inTurn = publishedInTurn(n, 2).back();
    Choices choices;
    for (const auto& [key, value] : inTurn) choices[key].insert(value);
    runTogether(n, {"/N"}, {"/N"}, choices);
}

TEST(Concurrency, PublishingAndCountingBothTakeEffect) {
    // Quote n published and the counter moved on to n + 1, with the count
    // of the library: whichever ran first, neither run's change is lost.
    const std::size_t n = library().quotes - 1;
    const std::size_t wrongCount = library().quotes + 7;
    Board board;
    lay(board, n, wrongCount);
    ASSERT_EQ(0, runProgram(board.dir(), {"/N"}, board.work() / "out").status);
    ASSERT_EQ(0, runProgram(board.dir(), {"/Q"}, board.work() / "out").status);
    Choices choices;
    for (const auto& [key, value] : board.snapshot()) choices[key].insert(value);
    ASSERT_EQ(counterText(n + 1, library().quotes), board.read(kCounterFile));
    runTogether(n, {"/N"}, {"/Q"}, choices, wrongCount);
}

TEST(Concurrency, BoardsWhoseLinksShareATargetLeaveEachOthersFilesAlone) {
    // Each board's runs wait for each other; those of different boards run
    // at once, and each board's sweep sees the other runs' temporaries
    // beside the one target.
    constexpr int kBoards = 8;
    constexpr int kSharedRounds = 8;
    TempDir shared("shared-display");
    const fs::path target = shared.path() / "ansi.txt";
    std::vector<std::unique_ptr<Board>> boards;
    for (int i = 0; i < kBoards; ++i) {
        boards.push_back(std::make_unique<Board>());
        boards.back()->linkFile(kLibraryFile, longQuoteLibrary().path);
        boards.back()->write(kCounterFile, counterText(1, longQuoteLibrary().quotes));
        boards.back()->symlink(kAnsiFile, target.string());
    }
    for (int round = 0; round < kSharedRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Outcome> outcomes;
        {
            Gate gate;
            std::vector<std::unique_ptr<Process>> runs;
            for (const auto& board : boards) {
                runs.push_back(std::make_unique<Process>(programCommand({"/N"}), board->dir(),
                                                         board->work() / "out", &gate));
            }
            gate.open();
            for (auto& run : runs) outcomes.push_back(run->wait());
        }
        for (const Outcome& run : outcomes) EXPECT_EQ(0, run.status) << run.err;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shared.path())) {
            names.push_back(entry.path().filename());
        }
        EXPECT_EQ(std::vector<std::string>{"ansi.txt"}, names);
        EXPECT_TRUE(readFile(target).ends_with("\x1a\r\n"));
    }
}

}  // namespace
}  // namespace ry::systest
