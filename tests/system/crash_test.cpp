// Runs killed with SIGKILL part way: at every file system call of the run
// that opens, writes, syncs, closes, renames or removes (and at a sample of
// the calls while it passes over the library: its reads, or, where the
// library is mapped, the mappings and the starts of the counting threads),
// through strace, and after a sweep of delays over the length of a clean
// run. Whatever the moment, each file is exactly as before the run or
// exactly as after a complete one; beside them only the killed run's
// temporaries and its commit record may be left.
//
// The next run then first puts the board together again, all old or all new,
// and removes what the killed run left: it ends with the board exactly as a
// clean run leaves it after one run or after two, and with nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "system/strace_log.h"
#include "system/system_support.h"

namespace ry::systest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKilled = 128 + 9;
constexpr std::size_t kSampledReads = 12;
// What a clean run is traced for: the file calls, and those of a mapped pass.
const std::string kTracedCalls = std::string(kFileCalls) + ",mmap,munmap,?clone3,?clone";

bool passesOver(const TracedCall& call) {
    return call.name == "read" || call.name == "mmap" || call.name == "munmap" ||
           call.name == "clone3" || call.name == "clone";
}
constexpr int kDelaySteps = 16;

// A library of about 200 MB: the skip to its last quote reads nearly all of
// it, and counting it reads all of it.
class Crash : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("crash-library");
        path_ = dir_->path() / "library";
        quotes_ = writeLibrary(path_, 200u << 20, 11);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Kind {
        std::vector<std::string> arguments;
        std::string counter;
    };

    void lay(const Board& board, const Kind& kind) const {
        board.linkFile(kLibraryFile, path_);
        board.write(kCounterFile, kind.counter);
        board.write(kPlainFile, "old plain bulletin\r\n");
        board.write("../outside/ansi.txt", "old ANSI bulletin\r\n");
        board.chmod("../outside/ansi.txt", fs::perms(0640));
        board.symlink(kAnsiFile, "../outside/ansi.txt");
    }

    void sweep(const Kind& kind) const;

    static TempDir* dir_;
    static fs::path path_;
    static std::size_t quotes_;
};

TempDir* Crash::dir_ = nullptr;
fs::path Crash::path_;
std::size_t Crash::quotes_ = 0;

// What is wrong with the board after a killed run, or "": every entry as
// before or as after a clean run, anything else a temporary beside a target.
std::string crashProblem(const Snapshot& before, const Snapshot& after, const Snapshot& actual) {
    std::string problem;
    std::set<std::string> keys;
    for (const auto& entry : before) keys.insert(entry.first);
    for (const auto& entry : after) keys.insert(entry.first);
    for (const std::string& key : keys) {
        auto found = actual.find(key);
        auto old = before.find(key);
        auto renewed = after.find(key);
        if (found == actual.end()) {
            if (old != before.end() && renewed != after.end()) problem += key + " is gone\n";
        } else if ((old == before.end() || found->second != old->second) &&
                   (renewed == after.end() || found->second != renewed->second)) {
            problem += key + " is neither as before nor as after a complete run\n";
        }
    }
    for (const auto& [key, value] : actual) {
        if (keys.count(key) || key == "board/" + kCommitRecord) continue;
        const std::string prefix = key.substr(0, key.find('/'));
        std::string target;
        if (!isTemporaryName(key.substr(prefix.size() + 1), &target) ||
            !before.count(prefix + "/" + target)) {
            problem += key + " should not be there\n";
        }
    }
    return problem.empty() ? "" : problem + differences(before, actual);
}

void Crash::sweep(const Kind& kind) const {
    if (auto why = straceUnusable()) FAIL() << *why;

    // The clean run, recorded, gives the calls and the board after it.
    Board reference;
    lay(reference, kind);
    const Snapshot before = reference.snapshot();
    const Outcome clean = runProgram(reference.dir(), kind.arguments, reference.work() / "out",
                                     straceCommand(reference.work() / "log", kTracedCalls));
    ASSERT_EQ(0, clean.status) << clean.out;
    const Snapshot after = reference.snapshot();
    ASSERT_TRUE(before != after) << "the clean run changed nothing";
    // What a run after a complete one leaves.
    ASSERT_EQ(0, runProgram(reference.dir(), kind.arguments, reference.work() / "again").status);
    const Snapshot afterTwo = reference.snapshot();

    // The kill points: every call of the program's own from its first open
    // of the counter file on, those of the pass over the library sampled
    // evenly.
    struct Point {
        std::string call;
        int occurrence;
    };
    std::vector<Point> points;
    std::vector<Point> reads;
    bool started = false;
    const std::vector<TracedCall> log = readStraceLog(reference.work() / "log");
    ASSERT_FALSE(log.empty());
    for (const TracedCall& call : log) {
        started = started || (call.name.starts_with("open") && call.path() == kCounterFile);
        if (!started) continue;
        // Only the main thread's calls come at the same count in every run.
        if (call.pid != log.front().pid) continue;
        (passesOver(call) ? reads : points).push_back({call.name, call.occurrence});
    }
    ASSERT_GT(reads.size(), 2u) << "no pass over the library seen";
    const std::size_t sampled = std::min(kSampledReads, reads.size());
    for (std::size_t i = 0; i < sampled; ++i) {
        points.push_back(reads[i * (reads.size() - 1) / (sampled - 1)]);
    }

    // The length of a clean run, to spread the delayed kills over it.
    Clock::duration length;
    {
        Board board;
        lay(board, kind);
        const auto start = Clock::now();
        ASSERT_EQ(0, runProgram(board.dir(), kind.arguments, board.work() / "out").status);
        length = Clock::now() - start;
    }

    // Each file as before or after; then the next run, which finds the board
    // all old or all new before its own work and leaves nothing behind.
    auto checkBoard = [&](const Board& board) {
        const Snapshot leftAfterKill = board.snapshot();
        EXPECT_EQ("", crashProblem(before, after, leftAfterKill));
        const Outcome next = runProgram(board.dir(), kind.arguments, board.work() / "next");
        EXPECT_EQ(0, next.status) << next.out;
        const Snapshot final = board.snapshot();
        EXPECT_TRUE(final == after || final == afterTwo)
            << "the run after the kill left neither the board of one run nor that of two:\n"
            << differences(after, final) << "or\n"
            << differences(afterTwo, final);
        EXPECT_TRUE(temporaries(final).empty()) << differences(after, final);
    };

    const std::size_t total = points.size() + kDelaySteps;
    parallelFor(total, [&](std::size_t index) {
        Board board;
        lay(board, kind);
        Outcome killed;
        if (index < points.size()) {
            const Point& point = points[index];
            const std::string when = std::to_string(point.occurrence);
            SCOPED_TRACE("killed at " + point.call + " #" + when);
            killed = runProgram(
                board.dir(), kind.arguments, board.work() / "out",
                straceCommand("/dev/null", point.call, {point.call + ":signal=KILL:when=" + when}));
            EXPECT_EQ(kKilled, killed.status) << "the kill point was not reached";
            checkBoard(board);
        } else {
            const auto delay =
                length * static_cast<int>(index - points.size()) * 5 / 4 / kDelaySteps;
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(delay).count();
            SCOPED_TRACE("killed after " + std::to_string(us) + " us");
            Process process(programCommand(kind.arguments), board.dir(), board.work() / "out");
            std::this_thread::sleep_for(delay);
            process.kill();
            killed = process.wait();
            EXPECT_TRUE(killed.status == 0 || killed.status == kKilled) << killed.status;
            checkBoard(board);
        }
    });
}

TEST_F(Crash, PublishingKilledAtAnyMomentLeavesEachFileOldOrNew) {
    sweep({{"/N"}, counterText(quotes_, quotes_)});
}

TEST_F(Crash, CountingKilledAtAnyMomentLeavesEachFileOldOrNew) {
    sweep({{"/Q"}, counterText(quotes_, 7)});
}

// What each run syncs, by the name it syncs ("board/" or "outside/" and the
// entry, "." for the directory itself): no more than a power cut needs (the
// in-memory power-cut tests show each one needed). The counter file alone is
// one plain replacement; a publishing run syncs every new content, the
// commit record and its directory, the directories of the replacements and
// the record's once it has gone, and, where names cannot be swapped, the
// temporaries' directories before the first replacement.
std::vector<std::string> syncedNames(const Board& board, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& injections) {
    // A call is failed only where it is traced too.
    std::vector<std::string> command =
        straceCommand(board.work() / "syncs", std::string(kSyncCalls) + ",renameat2", injections);
    command.insert(command.begin() + 1, "-y");  // each descriptor with its path
    const Outcome run = runProgram(board.dir(), arguments, board.work() / "out", command);
    EXPECT_EQ(0, run.status) << run.out;
    const auto named = [&](const fs::path& path) {
        const fs::path canonical = fs::weakly_canonical(path);
        for (const auto& [prefix, dir] : {std::pair<std::string, fs::path>{"board/", board.dir()},
                                          {"outside/", board.outside()}}) {
            const fs::path base = fs::weakly_canonical(dir);
            if (canonical == base) return prefix + ".";
            if (canonical.parent_path() == base) return prefix + canonical.filename().string();
        }
        return canonical.string();
    };
    std::vector<std::string> names;
    for (const TracedCall& call : readStraceLog(board.work() / "syncs")) {
        if (call.name == "renameat2") continue;
        const std::size_t open = call.args.find('<');
        const std::size_t close = call.args.find('>', open);
        if (open == std::string::npos || close == std::string::npos) {
            names.push_back(call.normal);
            continue;
        }
        names.push_back(maskTemporaries(named(call.args.substr(open + 1, close - open - 1))));
    }
    return names;
}

TEST(Syncs, EachRunSyncsWhatAPowerCutNeedsAndNoMore) {
    if (auto why = straceUnusable()) FAIL() << *why;
    const std::string asc = "board/.QUOTE.ASC.ry-fg20.XXXXXX";
    const std::string ans = "board/.QUOTE.ANS.ry-fg20.XXXXXX";
    const std::string ansOutside = "outside/.ansi.txt.ry-fg20.XXXXXX";
    const std::string cfg = "board/.RY-QUOTE.CFG.ry-fg20.XXXXXX";
    const std::string record = "board/" + kCommitRecord;
    const std::string board = "board/.";
    const std::string outside = "outside/.";
    const std::string noExchange = "renameat2:error=EINVAL";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool linked;  // QUOTE.ANS is a link out of the board
        std::vector<std::string> injections;
        std::vector<std::string> syncs;
        bool repairs = false;  // a publishing run was killed between its swaps before
    } cases[] = {
        {"counting", {"/Q"}, false, {}, {cfg, board}},
        {"counting without exchange", {"/Q"}, true, {noExchange}, {cfg, board}},
        {"publishing", {"/N"}, false, {}, {asc, ans, cfg, record, board, board, board}},
        {"publishing, a bulletin linked out",
         {"/N"},
         true,
         {},
         {asc, ansOutside, cfg, record, board, board, outside, board}},
        {"publishing without exchange",
         {"/N"},
         false,
         {noExchange},
         {asc, ans, cfg, record, board, board, board}},
        {"publishing without exchange, a bulletin linked out",
         {"/N"},
         true,
         {noExchange},
         {asc, ansOutside, cfg, record, board, outside, board, outside, board}},
        // The repair syncs the directories of its steps, and nothing once
        // the record is gone.
        {"counting after a repair", {"/Q"}, true, {}, {board, outside, cfg, board}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        b.lay(kThreeQuotes, counterText(2, 3));
        b.write(kPlainFile, "old plain bulletin\r\n");
        if (c.linked) {
            b.write("../outside/ansi.txt", "old ANSI bulletin\r\n");
            b.symlink(kAnsiFile, "../outside/ansi.txt");
        } else {
            b.write(kAnsiFile, "old ANSI bulletin\r\n");
        }
        if (c.repairs) {
            const Outcome killed = runProgram(
                b.dir(), {"/N"}, b.work() / "killed",
                straceCommand("/dev/null", "renameat2", {"renameat2:signal=KILL:when=3"}));
            ASSERT_EQ(128 + 9, killed.status);
            ASSERT_TRUE(fs::exists(b.dir() / kCommitRecord));
        }
        EXPECT_EQ(c.syncs, syncedNames(b, c.arguments, c.injections));
    }
}

}  // namespace
}  // namespace ry::systest
