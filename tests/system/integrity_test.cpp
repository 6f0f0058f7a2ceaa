// A board stays whole whatever happens around a run: many runs at once, a
// board held by another run for too long, leftovers of killed runs, signals
// at any moment, a console nobody reads, links that cannot be read, a double
// failure while the files are put in place, and a library rewritten while
// a run reads it.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "system/strace_log.h"
#include "system/system_support.h"

namespace ry::systest {
namespace {

using Clock = std::chrono::steady_clock;

// A library whose quote k reads "Quote number k", and after its last quote
// `filler` bytes of lines that belong to no quote (read by counting only).
std::string numberedLibrary(std::size_t quotes, std::size_t filler = 0) {
    std::string text;
    for (std::size_t k = 1; k <= quotes; ++k)
        text += "Quote number " + std::to_string(k) + "\r\n^\r\n";
    while (text.size() < filler) text += std::string(70, 'x') + "\r\n";
    return text;
}

// The numbers of the quotes shown in `text`.
std::vector<int> quotesIn(const std::string& text) {
    static const std::regex pattern("Quote number ([0-9]+)");
    std::vector<int> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.push_back(std::stoi((*it)[1]));
    }
    return found;
}

// The two numbers of a counter file, or {-1, -1}.
std::pair<long, long> counterOf(const std::string& text) {
    long current = -1, count = -1;
    if (std::sscanf(text.c_str(), "%ld\r\n%ld", &current, &count) != 2) return {-1, -1};
    return {current, count};
}

std::vector<std::string> withProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// The program with its standard output on `out`, a descriptor of this
// process (a pipe), and standard error to a file; in a process group of its
// own, killed if still running when it is destroyed.
class PipedRun {
public:
    PipedRun(const std::vector<std::string>& arguments, const fs::path& cwd, int out,
             const fs::path& err) {
        std::vector<std::string> strings = withProgram(arguments);
        std::vector<char*> args;
        for (std::string& s : strings) args.push_back(s.data());
        args.push_back(nullptr);
        const std::string dir = cwd.string();
        const std::string errPath = err.string();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int in = ::open("/dev/null", O_RDONLY);
            const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || e < 0) _exit(126);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            close_range(3, ~0u, 0);
            execv(args[0], args.data());
            _exit(127);
        }
        setpgid(pid_, pid_);
    }
    ~PipedRun() {
        if (pid_ > 0 && !reaped_) {
            ::kill(-pid_, SIGKILL);
            int ignored;
            waitpid(pid_, &ignored, 0);
        }
    }
    /// The exit status, 128 + n when killed by signal n, -1 past the deadline.
    int wait() {
        const auto end = Clock::now() + kRunDeadline;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// ---------------------------------------------------------------------------
// Many runs at once.

TEST(BoardIntegrity, SixteenRunsAtOnceTakeTheirTurns) {
    constexpr std::size_t kQuotes = 3000;
    constexpr std::size_t kRounds = 12;
    constexpr std::size_t kRuns = 16;
    TempDir libraryDir("integrity-library");
    const fs::path library = libraryDir.path() / "library";
    std::ofstream(library, std::ios::binary) << numberedLibrary(kQuotes, 2u << 20);

    Board board;
    board.linkFile(kLibraryFile, library);
    // A count that only counting puts right: should a count be lost, a
    // publishing run writes this one back.
    constexpr std::size_t kWrongCount = kQuotes + 1000;
    Random random(17);
    long next = 1;
    std::size_t publications = 0;
    for (std::size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<bool> counting(kRuns);
        for (std::size_t i = 0; i < kRuns; ++i) counting[i] = random.below(4) == 0;
        const bool anyCounting = std::count(counting.begin(), counting.end(), true) > 0;
        board.write(kCounterFile, counterText(static_cast<std::size_t>(next), kWrongCount));
        std::vector<Outcome> outcomes(kRuns);
        {
            Gate gate;
            std::vector<std::unique_ptr<Process>> runs;
            for (std::size_t i = 0; i < kRuns; ++i) {
                const std::vector<std::string> arguments =
                    counting[i] ? std::vector<std::string>{"/Q"} : std::vector<std::string>{};
                runs.push_back(std::make_unique<Process>(withProgram(arguments), board.dir(),
                                                         board.work() / std::to_string(i), &gate));
            }
            gate.open();
            for (std::size_t i = 0; i < kRuns; ++i) outcomes[i] = runs[i]->wait();
        }
        std::vector<int> published;
        for (std::size_t i = 0; i < kRuns; ++i) {
            ASSERT_EQ(0, outcomes[i].status) << outcomes[i].out;
            if (counting[i]) continue;
            const std::vector<int> shown = quotesIn(outcomes[i].out);
            ASSERT_EQ(1u, std::set<int>(shown.begin(), shown.end()).size()) << outcomes[i].out;
            published.push_back(shown.front());
        }
        std::sort(published.begin(), published.end());
        for (std::size_t i = 0; i < published.size(); ++i) {
            EXPECT_EQ(next + static_cast<long>(i), published[i]) << "quotes published in turn";
        }
        publications += published.size();
        next += static_cast<long>(published.size());
        const auto [current, count] = counterOf(board.read(kCounterFile));
        EXPECT_EQ(next, current);
        EXPECT_EQ(anyCounting ? static_cast<long>(kQuotes) : static_cast<long>(kWrongCount), count);
        if (!published.empty()) {
            const std::vector<int> plain = quotesIn(board.read(kPlainFile));
            const std::vector<int> ansi = quotesIn(board.read(kAnsiFile));
            EXPECT_EQ(std::vector<int>{published.back()}, plain);
            EXPECT_EQ(plain, ansi);
        }
        EXPECT_TRUE(temporaries(board.snapshot()).empty()) << "left behind";
        if (HasFailure()) return;
    }
    EXPECT_GT(publications, kRounds * kRuns / 2);
}

// The lock on the board's directory, held here as another run would.
class HeldBoard {
public:
    explicit HeldBoard(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(0, flock(fd_, LOCK_EX)) << std::strerror(errno);
    }
    ~HeldBoard() { ::close(fd_); }

private:
    int fd_;
};

TEST(BoardIntegrity, ABoardHeldTooLongFailsTheRunWithItsOwnCode) {
    Board board;
    board.write(kLibraryFile, numberedLibrary(5));
    board.write(kCounterFile, counterText(2, 5));
    board.write(kPlainFile, "old\r\n");
    const Snapshot before = board.snapshot();
    HeldBoard held(board.dir());
    // The test build of the program, told to wait 200 ms for the board.
    const auto runShortWait = [&](const std::string& argument) {
        Process process(
            {"/usr/bin/env", "RY_FG20_TEST_LOCK_WAIT_MS=200", RY_TEST_PROGRAM, argument},
            board.dir(), board.work() / "out");
        return process.wait();
    };
    for (const char* argument : {"/N", "/Q"}) {
        const Outcome run = runShortWait(argument);
        EXPECT_EQ(68, run.status) << run.out;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
    // What opens no file of the board takes no lock.
    for (const char* screen : {"/S", "/?"}) {
        EXPECT_EQ(0, runShortWait(screen).status);
    }
}

// ---------------------------------------------------------------------------
// Leftovers.

TEST(BoardIntegrity, LeftoversOfTheProgramsOwnNamesGoAndNothingElse) {
    Board board;
    board.write(kLibraryFile, numberedLibrary(5));
    board.write(kCounterFile, counterText(2, 5));
    board.write(kPlainFile, "old\r\n");
    board.write("../outside/ansi.txt", "old\r\n");
    board.symlink(kAnsiFile, "../outside/ansi.txt");
    const std::vector<std::string> leftovers = {
        ".QUOTE.ASC.ry-fg20.abc123", ".QUOTE.ASC.ry-fg20.Zz09aQ.old",
        ".RY-QUOTE.CFG.ry-fg20.000000", ".RY-QUOTE.CFG.ry-fg20.aaaaaa.old",
        "../outside/.ansi.txt.ry-fg20.Xy12Ab"};
    // Names of other programs and of the operator, the program's name with
    // another target or cut differently among them.
    const std::vector<std::string> others = {".QUOTE.ASC.abc123",
                                             ".RY-QUOTE.CFG.backup",
                                             ".QUOTE.ASC.drafts",
                                             ".QUOTE.ANS.Backup.old",
                                             "../outside/.ansi.txt.abc123",
                                             ".QUOTE.ASC.ry-fg20.abc12",
                                             ".QUOTE.ASC.ry-fg20.abc1234",
                                             ".QUOTE.ASC.ry-fg20.abc_12",
                                             "QUOTE.ASC.ry-fg20.abc123",
                                             ".QUOTE.ASC.ry-fg20.abc123.bak",
                                             ".quote.asc.ry-fg20.abc123",
                                             ".QUOTE.ASC.RY-FG20.abc123",
                                             ".RY-QUOTE.LIB.ry-fg20.abc123",
                                             ".QUOTE.ANS.ry-fg20.abc123",
                                             ".QUOTE.ASC.ry-fg20.abc123.old.old",
                                             "../outside/.ansi.txt.ry-fg20.abc",
                                             "../outside/.other.txt.ry-fg20.abc123"};
    for (const std::string& name : leftovers) board.write(name, "left by a killed run");
    for (const std::string& name : others) board.write(name, "someone else's");
    fs::create_directory(board.dir() / ".QUOTE.ASC.ry-fg20.dir123");
    board.symlink(".QUOTE.ASC.ry-fg20.lnk123", "QUOTE.ASC");
    Snapshot expected = board.snapshot();
    for (const std::string& name : leftovers) {
        expected.erase(name.starts_with("../outside/") ? "outside/" + name.substr(11)
                                                       : "board/" + name);
    }
    // Counting writes the counter file alone; the leftovers of every file a
    // run of the board writes go.
    const Outcome run = runProgram(board.dir(), {"/Q"}, board.work() / "out");
    ASSERT_EQ(0, run.status) << run.out;
    expected["board/" + kCounterFile] = board.snapshot().at("board/" + kCounterFile);
    EXPECT_TRUE(expected == board.snapshot()) << differences(expected, board.snapshot());
}

// ---------------------------------------------------------------------------
// Signals.

void laySignalBoard(const Board& board) {
    board.linkFile(kLibraryFile, longQuoteLibrary().path);
    board.write(kCounterFile, counterText(longQuoteLibrary().quotes, longQuoteLibrary().quotes));
    board.write(kPlainFile, "old plain bulletin\r\n");
    board.write("../outside/ansi.txt", "old ANSI bulletin\r\n");
    board.symlink(kAnsiFile, "../outside/ansi.txt");
}

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signalled run ends by its signal with the board as before, or, when the
// signal came while the files were put in place, with status 0 and the board
// as after a clean run; never with anything left behind. A run that met the
// signal at one of its own calls says, by the signal's name, why it stopped.
std::string signalProblem(int signal, const Outcome& run, const Snapshot& before,
                          const Snapshot& after, const Snapshot& actual, bool mayHaveCommitted,
                          bool told = false) {
    if (run.status == 128 + signal) {
        const std::string why = std::string("stopped by SIG") + sigabbrev_np(signal);
        if (told && run.err.find(why) == std::string::npos) {
            return "not told \"" + why + "\": " + run.err;
        }
        return before == actual ? "" : "ended by the signal, but:\n" + differences(before, actual);
    }
    if (run.status == 0 && mayHaveCommitted) {
        return after == actual ? "" : "succeeded, but:\n" + differences(after, actual);
    }
    return "status " + std::to_string(run.status) + ":\n" + run.out.substr(0, 300);
}

TEST(BoardIntegrity, ASignalAtAnyCallEndsTheRunByItWithNothingChanged) {
    if (auto why = straceUnusable()) FAIL() << *why;
    Board reference;
    laySignalBoard(reference);
    const Snapshot before = reference.snapshot();
    const Outcome clean = runProgram(reference.dir(), {"/N"}, reference.work() / "out",
                                     straceCommand(reference.work() / "log", kFileCalls));
    ASSERT_EQ(0, clean.status) << clean.out;
    const Snapshot after = reference.snapshot();

    struct Point {
        TracedCall call;
        bool renamed;  // a file was put in place before this call
    };
    std::vector<Point> points;
    bool started = false, renamed = false;
    for (const TracedCall& call : readStraceLog(reference.work() / "log")) {
        started = started || (call.name.starts_with("open") && call.path() == kCounterFile);
        if (started && call.name != "read") points.push_back({call, renamed});
        renamed = renamed || call.name.starts_with("rename");
    }
    ASSERT_TRUE(renamed);
    parallelFor(points.size(), [&](std::size_t index) {
        const Point& point = points[index];
        const int signal = kSignals[index % 3];
        const std::string when = std::to_string(point.call.occurrence);
        SCOPED_TRACE(point.call.normal + " #" + when + ", signal " + std::to_string(signal));
        Board board;
        laySignalBoard(board);
        const std::string injection =
            point.call.name + ":signal=" + sigabbrev_np(signal) + ":when=" + when;
        const Outcome run = runProgram(board.dir(), {"/N"}, board.work() / "out",
                                       straceCommand("/dev/null", point.call.name, {injection}));
        EXPECT_EQ("",
                  signalProblem(signal, run, before, after, board.snapshot(), point.renamed, true));
    });
}

TEST(BoardIntegrity, ASignalAtAnyMomentEndsTheRunByItWithNothingChanged) {
    // The length of a clean run, to spread the signals over it.
    Board reference;
    laySignalBoard(reference);
    const Snapshot before = reference.snapshot();
    const auto start = Clock::now();
    ASSERT_EQ(0, runProgram(reference.dir(), {"/N"}, reference.work() / "out").status);
    const auto length = Clock::now() - start;
    const Snapshot after = reference.snapshot();

    constexpr int kSteps = 24;
    parallelFor(kSteps, [&](std::size_t index) {
        const int signal = kSignals[index % 3];
        const auto delay = length * static_cast<int>(index) * 5 / 4 / kSteps;
        SCOPED_TRACE(
            "signal " + std::to_string(signal) + " after " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
            " us");
        Board board;
        laySignalBoard(board);
        Process process(withProgram({"/N"}), board.dir(), board.work() / "out");
        std::this_thread::sleep_for(delay);
        ::kill(process.pid(), signal);
        const Outcome run = process.wait();
        EXPECT_EQ("", signalProblem(signal, run, before, after, board.snapshot(), true));
    });
}

// ---------------------------------------------------------------------------
// A console nobody reads.

TEST(BoardIntegrity, AConsoleWithoutReaderChangesNeitherStatusNorFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool withCounter;
    };
    // The long quote echoed on the console is far more than a pipe holds.
    const std::vector<Case> cases = {
        {"publishing with the quote on the console", {}, true},
        {"publishing with /N", {"/N"}, true},
        {"counting", {"/Q"}, true},
        {"a failing run", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board normal, piped;
        for (const Board* board : {&normal, &piped}) {
            laySignalBoard(*board);
            if (!c.withCounter) fs::remove(board->dir() / kCounterFile);
        }
        const Outcome expected = runProgram(normal.dir(), c.arguments, normal.work() / "out");
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        ::close(fds[0]);
        PipedRun run(c.arguments, piped.dir(), fds[1], piped.work() / "err");
        ::close(fds[1]);
        EXPECT_EQ(expected.status, run.wait());
        EXPECT_TRUE(normal.snapshot() == piped.snapshot())
            << differences(normal.snapshot(), piped.snapshot());
    }
}

// ---------------------------------------------------------------------------
// Faults the system reports.

TEST(BoardIntegrity, ALinkThatCannotBeReadIsNeverReplacedByAFile) {
    if (auto why = straceUnusable()) FAIL() << *why;
    Board reference;
    laySignalBoard(reference);
    const Snapshot before = reference.snapshot();
    const std::string calls = "?readlink,?readlinkat";
    ASSERT_EQ(0, runProgram(reference.dir(), {"/N"}, reference.work() / "out",
                            straceCommand(reference.work() / "log", calls))
                     .status);
    const Snapshot after = reference.snapshot();
    const std::vector<TracedCall> traced = readStraceLog(reference.work() / "log");
    ASSERT_FALSE(traced.empty());
    int failures = 0;
    for (const TracedCall& call : traced) {
        SCOPED_TRACE(call.normal + " #" + std::to_string(call.occurrence));
        Board board;
        laySignalBoard(board);
        const std::string injection =
            call.name + ":error=EIO:when=" + std::to_string(call.occurrence);
        const Outcome run = runProgram(board.dir(), {"/N"}, board.work() / "out",
                                       straceCommand("/dev/null", call.name, {injection}));
        const Snapshot actual = board.snapshot();
        // Only a look for leftovers may pass over the failure.
        if (run.status == 0) {
            EXPECT_TRUE(after == actual) << differences(after, actual);
            continue;
        }
        ++failures;
        EXPECT_EQ(57, run.status) << run.out;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_TRUE(before == actual) << differences(before, actual);
    }
    EXPECT_GT(failures, 0);
}

// The swap of one file fails, and so does the undo of one before it: the
// run reports the failure, every old content is still there under its own
// name or its temporary's, and the next run puts the board back together.
TEST(BoardIntegrity, AFailedUndoKeepsTheOldContentForTheNextRun) {
    if (auto why = straceUnusable()) FAIL() << *why;
    auto lay = [](const Board& board) {
        board.linkFile(kLibraryFile, longQuoteLibrary().path);
        board.write(kCounterFile, counterText(3, longQuoteLibrary().quotes));
        board.write(kPlainFile, "old plain bulletin\r\n");
        board.write(kAnsiFile, "old ANSI bulletin\r\n");
    };
    Board reference;
    lay(reference);
    const Snapshot before = reference.snapshot();
    ASSERT_EQ(0, runProgram(reference.dir(), {"/N"}, reference.work() / "out").status);
    const Snapshot after = reference.snapshot();

    // Swaps 1 to 3 put QUOTE.ASC, QUOTE.ANS and the counter file in place;
    // the later ones take them back.
    for (const char* when : {"2..3", "3..4", "3..5"}) {
        SCOPED_TRACE(std::string("renameat2 failing at ") + when);
        Board board;
        lay(board);
        const Outcome run =
            runProgram(board.dir(), {"/N"}, board.work() / "out",
                       straceCommand("/dev/null", "renameat2",
                                     {std::string("renameat2:error=EIO:when=") + when}));
        EXPECT_EQ(57, run.status) << run.out;
        EXPECT_EQ("", failureProblem(run));
        const Snapshot actual = board.snapshot();
        for (const std::string& file : {kPlainFile, kAnsiFile, kCounterFile}) {
            const std::string old = before.at("board/" + file);
            bool kept = actual.at("board/" + file) == old;
            for (const std::string& name : temporaries(actual)) {
                std::string target;
                if (isTemporaryName(name.substr(6), &target) && target == file) {
                    kept = kept || actual.at(name) == old;
                }
            }
            EXPECT_TRUE(kept) << file << "'s old content is gone:\n" << differences(before, actual);
        }
        const Outcome next = runProgram(board.dir(), {"/N"}, board.work() / "next");
        EXPECT_EQ(0, next.status) << next.out;
        EXPECT_TRUE(after == board.snapshot()) << differences(after, board.snapshot());
    }
}

// A run killed between its swaps, then the run that puts the board back
// together killed as it does so: the run after both still finds the board
// as it was before the first.
TEST(BoardIntegrity, TheRepairOfAKilledCommitSurvivesAKillItself) {
    if (auto why = straceUnusable()) FAIL() << *why;
    auto lay = [](const Board& board) {
        board.linkFile(kLibraryFile, longQuoteLibrary().path);
        board.write(kCounterFile, counterText(3, longQuoteLibrary().quotes));
        board.write(kPlainFile, "old plain bulletin\r\n");
        board.write("../outside/ansi.txt", "old ANSI bulletin\r\n");
        board.symlink(kAnsiFile, "../outside/ansi.txt");
    };
    Board reference;
    lay(reference);
    ASSERT_EQ(0, runProgram(reference.dir(), {"/N"}, reference.work() / "out").status);
    const Snapshot after = reference.snapshot();
    // Killed at its second swap the run put one file in place, at its third
    // two: the repair has one or two to take back.
    const std::pair<const char*, const char*> kills[] = {{"2", "1"}, {"3", "1"}, {"3", "2"}};
    for (const auto& [swap, repair] : kills) {
        SCOPED_TRACE(std::string("killed at swap ") + swap + ", then at rename " + repair);
        Board board;
        lay(board);
        const Outcome killed =
            runProgram(board.dir(), {"/N"}, board.work() / "out",
                       straceCommand("/dev/null", "renameat2",
                                     {std::string("renameat2:signal=KILL:when=") + swap}));
        EXPECT_EQ(128 + SIGKILL, killed.status);
        ASSERT_TRUE(fs::exists(board.dir() / kCommitRecord));
        const Outcome repairing =
            runProgram(board.dir(), {"/N"}, board.work() / "out",
                       straceCommand("/dev/null", "?rename,?renameat",
                                     {std::string("rename,renameat:signal=KILL:when=") + repair}));
        EXPECT_EQ(128 + SIGKILL, repairing.status);
        const Outcome next = runProgram(board.dir(), {"/N"}, board.work() / "next");
        EXPECT_EQ(0, next.status) << next.out;
        EXPECT_TRUE(after == board.snapshot()) << differences(after, board.snapshot());
    }
}

TEST(BoardIntegrity, ALibraryRewrittenWhileReadFailsTheRun) {
    Board board;
    laySignalBoard(board);
    // A library of the board's own, to be rewritten in place.
    fs::remove(board.dir() / kLibraryFile);
    fs::copy_file(longQuoteLibrary().path, board.dir() / kLibraryFile);
    const Snapshot before = board.snapshot();

    // The run echoes the long quote on a pipe that holds little and that
    // nobody reads for a while: it waits there, its library open.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    fcntl(fds[0], F_SETPIPE_SZ, 4096);
    PipedRun run({}, board.dir(), fds[1], board.work() / "err");
    ::close(fds[1]);
    char first;
    ASSERT_EQ(1, ::read(fds[0], &first, 1));
    {
        std::ofstream library(board.dir() / kLibraryFile, std::ios::binary | std::ios::app);
        library << "Quote number 1\r\n^\r\n";
    }
    std::string out(1, first);
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    EXPECT_EQ(57, run.wait()) << out.substr(0, 300);
    EXPECT_EQ(57, reportedCode(out).value_or(-1));
    // Everything but the library as before.
    Snapshot actual = board.snapshot();
    Snapshot expected = before;
    expected["board/" + kLibraryFile] = actual["board/" + kLibraryFile];
    EXPECT_TRUE(expected == actual) << differences(expected, actual);
}

}  // namespace
}  // namespace ry::systest
