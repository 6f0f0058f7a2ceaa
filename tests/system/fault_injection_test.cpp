// Every file system call of a clean run, made to fail in turn under strace
// with each of ENOSPC, EIO, EACCES, EROFS and EMFILE. A call whose failure
// matters ends the run with the error report, its code as the exit status,
// and the board exactly as it was: every file, link and permission, and no
// temporary left. The calls whose failure the program passes over leave a
// successful run: console output, and the removal of the old contents once
// the new files are in place (that temporary then stays). A few more may go
// either way, as long as the run is a clean success or a clean failure: the
// close of a descriptor that wrote nothing, the opening of a directory to
// list it. A listing that cannot be read to its end fails the run.
//
// The code is checked where only one is right; elsewhere (a full disk while
// reading, too many open files on anything but an open) any reported code
// will do.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "system/strace_log.h"
#include "system/system_support.h"

namespace ry::systest {
namespace {

struct Scenario {
    const char* name;
    std::vector<std::string> arguments;
    void (*lay)(const Board&);
    // A failure made in every run, clean or not, of every call of one kind:
    // a file system that cannot do something.
    std::string always = "";
    // The name the counter file is opened by, in the directory it is in.
    std::string counterFile = kCounterFile;
};

// The last (long) quote over existing bulletins: the plain one a link to a
// file outside the board, the ANSI one with permissions of its own.
void layPublishing(const Board& board) {
    board.linkFile(kLibraryFile, longQuoteLibrary().path);
    board.write(kCounterFile, counterText(longQuoteLibrary().quotes, longQuoteLibrary().quotes));
    board.write("../outside/plain.txt", "old plain bulletin\r\n");
    board.symlink(kPlainFile, "../outside/plain.txt");
    board.write(kAnsiFile, "old ANSI bulletin\r\n");
    board.chmod(kAnsiFile, fs::perms(0640));
}

// The first run on a board: no bulletins yet, so they are renamed into place.
void layFirstPublishing(const Board& board) {
    board.linkFile(kLibraryFile, longQuoteLibrary().path);
    board.write(kCounterFile, counterText(1, longQuoteLibrary().quotes));
}

// Counting, with a counter file that is a link to a private file outside.
void layCounting(const Board& board) {
    board.linkFile(kLibraryFile, longQuoteLibrary().path);
    board.write("../outside/counter.txt", counterText(longQuoteLibrary().quotes, 5));
    board.chmod("../outside/counter.txt", fs::perms(0600));
    board.symlink(kCounterFile, "../outside/counter.txt");
    board.write(kPlainFile, "old plain bulletin\r\n");
    board.write(kAnsiFile, "old ANSI bulletin\r\n");
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"Publishing", {"/N"}, layPublishing},
        {"FirstPublishing", {"/N"}, layFirstPublishing},
        {"Counting", {"/Q"}, layCounting, "", "counter.txt"},
        // A file system that cannot swap two names (as some network and
        // foreign ones): the targets are replaced by plain renames, and a
        // failed run must still change no file.
        {"PublishingWithoutExchange", {"/N"}, layPublishing, "renameat2:error=EINVAL"},
    };
    return all;
}

struct CallGroup {
    const char* name;
    std::set<std::string> calls;
    bool everyRun = true;  // every scenario makes such calls
};

const std::vector<CallGroup>& callGroups() {
    static const std::vector<CallGroup> all = {
        {"Open", {"openat", "open"}},
        {"Read", {"read"}},
        {"Write", {"write"}},
        {"Sync", {"fsync", "fdatasync"}},
        {"Rename", {"renameat2", "renameat", "rename"}},
        {"Close", {"close"}},
        {"Unlink", {"unlink", "unlinkat"}},
        // Only a name not found in capitals is looked for in a listing.
        {"List", {"getdents64"}, false},
    };
    return all;
}

// The file calls and the reading of directory listings.
const std::string kListedCalls = std::string(kFileCalls) + ",getdents64";

const std::vector<std::string> kErrors = {"ENOSPC", "EIO", "EACCES", "EROFS", "EMFILE"};

// What the failure of one call of the clean run must lead to.
enum class Expect {
    Failure,         // the report, its code as the status, the board unchanged
    Success,         // the failure is passed over: the run succeeds as the clean one did
    OldContentLeft,  // success, and the temporary with a file's old content stays
    Either,          // a clean success or a clean failure
};

struct Point {
    TracedCall call;
    bool own = false;  // a call of the program's own file handling
    Expect expect = Expect::Either;
    bool input = false;    // a call on an input file rather than an output
    bool opening = false;  // the call opens a file
};

enum class Role { Input, OutputCheck, Temporary, Listing, SyncedDirectory };

bool isOpen(const TracedCall& call) {
    return call.name == "openat" || call.name == "open";
}

bool isRename(const TracedCall& call) {
    return call.name.starts_with("rename");
}

// Sorts every call of a clean run. The program's own are those from its
// first open of one of its files (the counter file, by the name its
// directory has for it) on, on the files it
// opens and on the console: the dynamic loader's calls before, and calls on
// descriptors it did not open by one of the traced calls (a sanitizer
// runtime's private pipes, say), are no part of its file handling.
std::vector<Point> classify(const std::vector<TracedCall>& calls, const std::string& counterFile) {
    std::vector<Point> points;
    std::map<int, Role> roles;  // open file descriptors
    bool started = false;
    bool renamed = false;
    for (const TracedCall& call : calls) {
        Point& point = points.emplace_back(Point{call});
        started = started || (isOpen(call) && call.path() == counterFile);
        if (!started) continue;
        point.own = true;
        if (isOpen(call)) {
            Role role;
            if (call.args.find("O_DIRECTORY") != std::string::npos) {
                role = renamed ? Role::SyncedDirectory : Role::Listing;
            } else if (call.args.find("O_CREAT") != std::string::npos) {
                role = Role::Temporary;
            } else if (call.args.find("O_WRONLY") != std::string::npos ||
                       call.args.find("O_RDWR") != std::string::npos) {
                role = Role::OutputCheck;
            } else {
                role = Role::Input;
            }
            if (call.result >= 0) roles[static_cast<int>(call.result)] = role;
            point.opening = true;
            point.input = role == Role::Input;
            // A directory that cannot be listed only means that no entry
            // spelt in another case is found.
            point.expect = role == Role::Listing ? Expect::Either : Expect::Failure;
        } else if (isRename(call)) {
            renamed = true;
            point.expect = Expect::Failure;
        } else if (call.name.starts_with("unlink") && call.path().ends_with(kCommitRecord)) {
            // Until the commit record is gone a later run would take the
            // files back: the run takes them back itself and fails.
            point.expect = Expect::Failure;
        } else if (call.name.starts_with("unlink")) {
            // Once every file is in place the run has succeeded; the old
            // content then stays behind under the temporary name.
            point.expect = !renamed           ? Expect::Either
                           : call.result == 0 ? Expect::OldContentLeft
                                              : Expect::Success;
        } else if (const int fd = call.fd(); fd == 1 || fd == 2) {
            // The console: what cannot be shown is dropped.
            point.expect = call.name == "write" ? Expect::Success : Expect::Either;
        } else if (auto found = roles.find(fd); found != roles.end()) {
            const Role role = found->second;
            // A listing is read as an input is.
            point.input = role == Role::Input || role == Role::Listing;
            // A temporary, and a target's old content, stay open until the
            // files are in place, held against other runs' sweeps: what is
            // closed then was read or synced before, and its closing can
            // lose nothing. A listing that fails part way is no shorter
            // listing.
            const bool closedAfter = renamed && call.name == "close";
            const bool matters =
                ((role == Role::Input || role == Role::Temporary) && !closedAfter) ||
                (role == Role::Listing && call.name == "getdents64") ||
                (role == Role::SyncedDirectory && call.name != "close");
            point.expect = matters ? Expect::Failure : Expect::Either;
            if (call.name == "close") roles.erase(found);
        } else {
            point.own = false;
        }
    }
    return points;
}

// The error code the program must show for `error` at this call, where the
// right one is beyond doubt: a full disk is that only for what is written
// (it is a device error for an input), and too many open files is "file not
// found" for an input and "too many files" for an output only when opening.
std::optional<int> expectedCode(const Point& point, const std::string& error) {
    if (error == "EIO") return 57;
    if (error == "EROFS") return 70;
    if (error == "EACCES") return 75;
    if (error == "ENOSPC" && !point.input) return 61;
    if (error == "EMFILE" && point.opening) return point.input ? 53 : 67;
    return std::nullopt;
}

// After the failure of the removal of `path` (a temporary holding a file's
// old content), the board must be as after a clean run plus that temporary.
std::string leftoverProblem(const std::string& path, const Snapshot& before, const Snapshot& after,
                            const Snapshot& actual) {
    // The name is looked up in a directory the run holds open: the entry
    // left says which.
    const std::string base = path.substr(path.rfind('/') + 1);
    std::string target;
    if (!isTemporaryName(base, &target)) return "unexpected name " + path;
    std::string extra;
    for (const auto& [key, value] : actual) {
        if (!after.count(key)) {
            if (!extra.empty()) return "more than one entry left: " + extra + ", " + key;
            extra = key;
        }
    }
    const std::string prefix = extra.starts_with("outside/") ? "outside" : "board";
    const std::string targetKey = prefix + "/" + target;

    Snapshot expected = after;
    std::string extraTarget;
    if (extra.empty() || !extra.starts_with(prefix + "/") ||
        !isTemporaryName(extra.substr(prefix.size() + 1), &extraTarget) || extraTarget != target) {
        return "expected a temporary of " + targetKey + " left, found: '" + extra + "'\n" +
               differences(after, actual);
    }
    expected[extra] = before.at(targetKey);
    const std::string diff = differences(expected, actual);
    return diff.empty() ? "" : "the board after the run:\n" + diff;
}

// Standard error after a failed run: one message that ends in the run's
// code, and at most a hint after it.
std::string messageProblem(const fs::path& errFile, int status) {
    std::ifstream in(errFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    const std::string all = text.str();
    if (lines.empty()) return "nothing on standard error";
    if (!all.ends_with("\n")) return "standard error does not end with a line end: " + all;
    const std::string ending = " (error " + std::to_string(status) + ")";
    if (!lines[0].starts_with("ry-fg20: ") || !lines[0].ends_with(ending)) {
        return "the message does not end in" + ending + ": " + all;
    }
    if (lines.size() > 2 || (lines.size() == 2 && !lines[1].starts_with("ry-fg20: hint: "))) {
        return "more than one message and its hint: " + all;
    }
    return "";
}

using Param = std::tuple<std::size_t, std::size_t>;

class FaultInjection : public testing::TestWithParam<Param> {};

TEST_P(FaultInjection, EachFailingCallIsReportedAndChangesNothing) {
    if (auto why = straceUnusable()) FAIL() << *why;
    const Scenario& scenario = scenarios()[std::get<0>(GetParam())];
    const CallGroup& group = callGroups()[std::get<1>(GetParam())];

    // The clean run, recorded, gives the calls and the board after it.
    Board clean;
    scenario.lay(clean);
    const Snapshot before = clean.snapshot();
    std::vector<std::string> always;
    if (!scenario.always.empty()) always.push_back(scenario.always);
    const std::string alwaysCall = scenario.always.substr(0, scenario.always.find(':'));
    const Outcome ok = runProgram(clean.dir(), scenario.arguments, clean.work() / "out",
                                  straceCommand(clean.work() / "log", kListedCalls, always));
    ASSERT_EQ(0, ok.status) << ok.out;
    const Snapshot after = clean.snapshot();
    ASSERT_TRUE(before != after) << "the clean run changed nothing";
    ASSERT_TRUE(temporaries(after).empty()) << differences(before, after);

    const std::vector<Point> all = classify(readStraceLog(clean.work() / "log"), scenario.counterFile);
    std::vector<const Point*> points;
    for (const Point& point : all) {
        if (point.own && group.calls.count(point.call.name) && point.call.name != alwaysCall) {
            points.push_back(&point);
        }
    }
    if (points.empty() && !group.everyRun) GTEST_SKIP() << "no " << group.name << " call here";
    ASSERT_FALSE(points.empty()) << "no " << group.name << " call in the clean run";

    parallelFor(points.size() * kErrors.size(), [&](std::size_t index) {
        const Point& point = *points[index / kErrors.size()];
        const std::string& error = kErrors[index % kErrors.size()];
        const std::string& name = point.call.name;
        const std::string when = std::to_string(point.call.occurrence);
        SCOPED_TRACE(name + " #" + when + " " + point.call.normal + " failing with " + error);

        Board board;
        scenario.lay(board);
        ASSERT_TRUE(before == board.snapshot()) << "the board is not laid as for the clean run";
        const fs::path log = board.work() / "log";
        std::vector<std::string> injections = always;
        injections.push_back(name + ":error=" + error + ":when=" + when);
        // strace fails only calls it traces.
        const std::string traced = alwaysCall.empty() ? name : name + "," + alwaysCall;
        const Outcome run = runProgram(board.dir(), scenario.arguments, board.work() / "out",
                                       straceCommand(log, traced, injections));
        const Snapshot actual = board.snapshot();

        // The run went as the clean one up to the call, and that call failed.
        std::vector<const Point*> cleanCalls;
        for (const Point& cleanPoint : all) {
            if (cleanPoint.call.name == name) cleanCalls.push_back(&cleanPoint);
        }
        std::vector<TracedCall> faulted;
        for (const TracedCall& call : readStraceLog(log)) {
            if (call.name == name) faulted.push_back(call);
        }
        int injected = 0;
        for (const TracedCall& call : faulted) injected += call.injected ? 1 : 0;
        EXPECT_EQ(1, injected) << "calls failed by strace";
        const auto occurrence = static_cast<std::size_t>(point.call.occurrence);
        ASSERT_GE(faulted.size(), occurrence) << "the run ended early";
        for (std::size_t i = 0; i + 1 < occurrence; ++i) {
            const TracedCall& expected = cleanCalls[i]->call;
            if (cleanCalls[i]->own) {
                ASSERT_EQ(expected.normal, faulted[i].normal) << "call #" << i + 1;
            } else {
                ASSERT_EQ(expected.fd(), faulted[i].fd()) << "call #" << i + 1;
            }
        }
        // A failed read shows no data: the call is known by its file.
        const TracedCall& failed = faulted[occurrence - 1];
        EXPECT_TRUE(failed.injected);
        EXPECT_EQ(point.call.fd(), failed.fd());
        if (point.call.fd() < 0) {
            EXPECT_EQ(maskTemporaries(point.call.path()), maskTemporaries(failed.path()));
        }

        if (run.status == 0 && point.expect != Expect::Failure) {
            if (point.expect == Expect::OldContentLeft) {
                EXPECT_EQ("", leftoverProblem(point.call.path(), before, after, actual));
            } else {
                EXPECT_TRUE(after == actual) << differences(after, actual);
            }
            return;
        }
        ASSERT_TRUE(point.expect == Expect::Failure || point.expect == Expect::Either)
            << "the run failed (status " << run.status << "): " << run.out;
        EXPECT_EQ("", failureProblem(run)) << run.out;
        EXPECT_EQ("", messageProblem(board.work() / "out.err", run.status));
        if (const auto code = expectedCode(point, error)) {
            EXPECT_EQ(*code, run.status);
        }
        EXPECT_TRUE(before == actual) << "the board after the failed run:\n"
                                      << differences(before, actual);
    });
}

std::string paramName(const testing::TestParamInfo<Param>& info) {
    return std::string(scenarios()[std::get<0>(info.param)].name) +
           callGroups()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjection,
                         testing::Combine(testing::Range<std::size_t>(0, scenarios().size()),
                                          testing::Range<std::size_t>(0, callGroups().size())),
                         paramName);

// Where the library is mapped into memory, a read error of the disk shows as
// a page that cannot be read, and so does a library cut shorter while the run
// passes over it: strace cannot make a page fail, so the library is cut. The
// run is held (strace delays it) where it starts its counting threads, after
// it has mapped the library and found it in memory, and the library is cut
// to 4 KiB there. The run must end with the error report (57, the library
// changed), not by a signal, and leave every other file as it was.
TEST(MappedLibrary, CutShorterWhilePassedOverFailsTheRunAndChangesNothing) {
    if (auto why = straceUnusable()) FAIL() << *why;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) {
        GTEST_SKIP() << "one processor: the library is counted without threads";
    }
    for (const char* argument : {"/Q", "/N"}) {
        SCOPED_TRACE(argument);
        Board board;
        const fs::path library = board.dir() / kLibraryFile;
        const std::size_t quotes = writeLibrary(library, 80u << 20, 5);
        board.write(kCounterFile, counterText(quotes, quotes));
        board.write(kPlainFile, "old plain bulletin\r\n");
        Snapshot before = board.snapshot();
        before.erase("board/" + kLibraryFile);

        std::vector<std::string> argv = straceCommand(
            "/dev/null", "?clone3,?clone",
            {"?clone3:delay_enter=2000000:when=1", "?clone:delay_enter=2000000:when=1"});
        argv.push_back(programPath());
        argv.push_back(argument);
        readThrough(library);  // the run must find it in memory, and start its threads
        Process process(argv, board.dir(), board.work() / "out");

        // The program is strace's child; held, it sits at the entry of clone.
        bool held = false;
        for (int i = 0; i < 2000 && !held; ++i) {
            std::ifstream children("/proc/" + std::to_string(process.pid()) + "/task/" +
                                   std::to_string(process.pid()) + "/children");
            long child = 0;
            if (children >> child) {
                std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
                long number = -1;
                held = (syscall >> number) && (number == SYS_clone3 || number == SYS_clone);
            }
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(held) << "the run never started its threads";
        fs::resize_file(library, 4096);

        const Outcome run = process.wait();
        EXPECT_EQ("", failureProblem(run)) << run.out;
        EXPECT_EQ(reportedCode(run.out), 57) << run.out;
        Snapshot after = board.snapshot();
        after.erase("board/" + kLibraryFile);
        EXPECT_EQ("", differences(before, after));
    }
}

// The same cut made earlier: right after the run has found the mapped
// library in memory (the last look at its pages, by mincore), before it
// plans the pieces its threads count, which reads the mapping too. The run
// is held at the end of that call; the number of such calls is taken from a
// run before. A count with /Q plans at once; /N first passes a short lead.
TEST(MappedLibrary, CutShorterBeforeThePiecesArePlannedFailsTheRun) {
    if (auto why = straceUnusable()) FAIL() << *why;
    // The hold is found by the count of page looks in a run before; an
    // instrumented build makes calls of its own and runs many times slower,
    // so the cut can come before the run has opened the library.
    if (std::getenv("RY_FG20_SANITIZED") != nullptr) {
        GTEST_SKIP() << "the sanitizers' runtime changes the calls counted";
    }
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) {
        GTEST_SKIP() << "one processor: the library is counted without threads";
    }
    for (const char* argument : {"/Q", "/N"}) {
        SCOPED_TRACE(argument);
        Board board;
        const fs::path library = board.dir() / kLibraryFile;
        const std::size_t quotes = writeLibrary(library, 72u << 20, 9);
        board.write(kCounterFile, counterText(quotes, quotes));
        board.write(kPlainFile, "old plain bulletin\r\n");
        Snapshot before = board.snapshot();
        before.erase("board/" + kLibraryFile);

        // How many looks at the pages a run takes, on a copy of the board.
        Board probe("probe");
        fs::copy_file(library, probe.dir() / kLibraryFile);
        probe.write(kCounterFile, counterText(quotes, quotes));
        const fs::path log = probe.work() / "strace.log";
        std::vector<std::string> counted = straceCommand(log, "mincore");
        counted.push_back(programPath());
        counted.push_back(argument);
        readThrough(probe.dir() / kLibraryFile);
        ASSERT_EQ(Process(counted, probe.dir(), probe.work() / "out").wait().status, 0);
        std::size_t looks = 0;
        for (const TracedCall& call : readStraceLog(log)) looks += call.name == "mincore" ? 1 : 0;
        ASSERT_GT(looks, 0u) << "the library was not mapped";

        std::vector<std::string> argv = straceCommand(
            "/dev/null", "mincore", {"mincore:delay_exit=2000000:when=" + std::to_string(looks)});
        argv.push_back(programPath());
        argv.push_back(argument);
        readThrough(library);  // found in memory, as in the run before
        Process process(argv, board.dir(), board.work() / "out", nullptr, nullptr,
                        board.work() / "err");
        // Held when it is seen in that call twice, 50 ms apart (the calls
        // before pass in microseconds).
        const auto inMincore = [&] {
            std::ifstream children("/proc/" + std::to_string(process.pid()) + "/task/" +
                                   std::to_string(process.pid()) + "/children");
            long child = 0;
            if (!(children >> child)) return false;
            std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
            long number = -1;
            return (syscall >> number) && number == SYS_mincore;
        };
        bool held = false;
        for (int i = 0; i < 4000 && !held; ++i) {
            if (inMincore()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                held = inMincore();
            }
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(held) << "the run never looked at the mapped pages";
        fs::resize_file(library, 4096);

        const Outcome run = process.wait();
        EXPECT_EQ("", failureProblem(run)) << run.out;
        EXPECT_EQ(reportedCode(run.out), 57) << run.out;
        EXPECT_NE(run.err.find("ry-fg20: RY-QUOTE.LIB: changed while the run read it"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("(error 57)"), std::string::npos) << run.err;
        Snapshot after = board.snapshot();
        after.erase("board/" + kLibraryFile);
        EXPECT_EQ("", differences(before, after));
    }
}

}  // namespace
}  // namespace ry::systest
