// The advice followed: each case is a board as a sysop left it, the run
// that gives the advice, the command taken from the advice and run in the
// board's directory with /bin/sh (twice where it must be safe twice), and
// the board checked after it: the next runs must then do what was meant,
// with nothing more to tell.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

namespace ry::e2e {
namespace {

using namespace ry::test;

std::string quotes(int n) {
    std::string library;
    for (int i = 1; i <= n; ++i) library.append("Q").append(std::to_string(i)).append("\r\n^\r\n");
    return library;
}

std::string utf16le(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// The command in the line of `err` that holds `marker`: from the end of the
// marker to the end of the line, or to `end` where it is given.
std::string commandIn(const std::string& err, const std::string& marker, const std::string& end) {
    const auto at = err.find(marker);
    if (at == std::string::npos) return "";
    const auto start = at + marker.size();
    auto stop = err.find('\n', start);
    if (!end.empty()) stop = std::min(stop, err.find(end, start));
    return err.substr(start, stop - start);
}

Outcome shell(const Board& board, const std::string& command) {
    Process process({"/bin/sh", "-c", command}, board.dir(), board.work() / "sh.out");
    return process.wait();
}

struct FollowCase {
    std::string name;
    std::string libraryName;
    std::string library;
    std::string counterName;  // "" for no counter file
    std::string counter;
    std::vector<std::string> arguments;  // the run that advises
    std::string marker;                  // what stands before the command
    std::string end;                     // what stands after it, "" for the end of the line
    std::string command;                 // the command expected
    int times;                           // how often it is run
    std::string libraryAfter;            // the library after the command ("" unchecked)
    std::string counterAfter;            // the counter file after the command ("" unchecked)
    std::vector<std::string> then;       // a run after the command: succeeds, says nothing
    std::string published;               // a line QUOTE.ASC then holds ("" for no bulletin)
};

TEST(Advice, FollowedPutsTheBoardRight) {
    const std::string sed = "sed -i 's/\\r*$/\\r/' ";
    const FollowCase cases[] = {
        {"counter file typed with LF ends, then counted",
         "RY-QUOTE.LIB",
         quotes(12),
         "RY-QUOTE.CFG",
         "5\n12\n",
         {"/Q"},
         "to publish quote 5 next, write: ",
         "",
         "printf '5\\r\\n12\\r\\n' > RY-QUOTE.CFG",
         2,
         "",
         "5\r\n12\r\n",
         {"/N"},
         "Q5"},
        {"counter file 1 LF 0 LF, then counted",
         "RY-QUOTE.LIB",
         quotes(12),
         "RY-QUOTE.CFG",
         "1\n0\n",
         {"/Q"},
         "to publish quote 1 next, write: ",
         "",
         "printf '1\\r\\n12\\r\\n' > RY-QUOTE.CFG",
         1,
         "",
         "1\r\n12\r\n",
         {"/N"},
         "Q1"},
        {"counter file with LF ends, publishing",
         "RY-QUOTE.LIB",
         quotes(3),
         "RY-QUOTE.CFG",
         "2\n3\n",
         {"/N"},
         "write it with CR LF line ends: ",
         "",
         "printf '2\\r\\n3\\r\\n' > RY-QUOTE.CFG",
         1,
         "",
         "2\r\n3\r\n",
         {"/N"},
         "Q2"},
        {"no counter file",
         "RY-QUOTE.LIB",
         quotes(3),
         "",
         "",
         {"/N"},
         "or make one there with ",
         ", then count",
         "printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG",
         1,
         "",
         "1\r\n0\r\n",
         {"/Q"},
         ""},
        {"library with LF ends, converted twice",
         "RY-QUOTE.LIB",
         "A\n^\nB\n^\n",
         "RY-QUOTE.CFG",
         "1\r\n2\r\n",
         {"/Q"},
         "convert the library with: ",
         "",
         sed + "RY-QUOTE.LIB",
         2,
         "A\r\n^\r\nB\r\n^\r\n",
         "",
         {"/Q"},
         ""},
        {"a quote appended with echo",
         "RY-QUOTE.LIB",
         "A\r\n^\r\nB\n^\n",
         "RY-QUOTE.CFG",
         "2\r\n2\r\n",
         {"/Q"},
         "convert the library with: ",
         "",
         sed + "RY-QUOTE.LIB",
         2,
         "A\r\n^\r\nB\r\n^\r\n",
         "",
         {"/Q"},
         ""},
        {"a board in lower case",
         "ry-quote.lib",
         "A\n^\nB\n^\n",
         "ry-quote.cfg",
         "1\r\n2\r\n",
         {"/Q"},
         "convert the library with: ",
         "",
         sed + "ry-quote.lib",
         1,
         "A\r\n^\r\nB\r\n^\r\n",
         "",
         {"/Q"},
         ""},
        {"a library typed in a UTF-8 editor",
         "RY-QUOTE.LIB",
         "caf\xc3\xa9 \xe2\x94\x80\r\n^\r\n",
         "RY-QUOTE.CFG",
         "1\r\n1\r\n",
         {"/Q"},
         "convert it with: ",
         "",
         "iconv -f UTF-8 -t CP437//TRANSLIT RY-QUOTE.LIB > RY-QUOTE.LIB.437 && mv "
         "RY-QUOTE.LIB.437 RY-QUOTE.LIB",
         1,
         "caf\x82 \xc4\r\n^\r\n",
         "",
         {"/N"},
         "caf\x82 \xc4"},
        {"a library saved as UTF-16",
         "ry-quote.lib",
         utf16le("A\r\n^\r\nB\r\n^\r\n"),
         "ry-quote.cfg",
         "1\r\n2\r\n",
         {"/Q"},
         "convert it with: ",
         "",
         "iconv -f UTF-16 -t CP437//TRANSLIT ry-quote.lib > ry-quote.lib.437 && mv "
         "ry-quote.lib.437 ry-quote.lib",
         1,
         "A\r\n^\r\nB\r\n^\r\n",
         "",
         {"/Q"},
         ""},
        {"a library with a UTF-8 byte-order mark",
         "RY-QUOTE.LIB",
         "\xEF\xBB\xBF^\r\nA\r\n^\r\n",
         "RY-QUOTE.CFG",
         "1\r\n2\r\n",
         {"/Q"},
         "remove it with: ",
         "",
         "sed -i '1s/^\\xEF\\xBB\\xBF//' RY-QUOTE.LIB",
         2,
         "^\r\nA\r\n^\r\n",
         "",
         {"/Q"},
         ""},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.write(c.libraryName, c.library);
        if (!c.counterName.empty()) board.write(c.counterName, c.counter);
        const Outcome advised = board.run(c.arguments);
        const std::string command = commandIn(advised.err, c.marker, c.end);
        ASSERT_EQ(c.command, command) << advised.err;
        for (int i = 0; i < c.times; ++i) {
            const Outcome done = shell(board, command);
            EXPECT_EQ(0, done.status) << done.err;
        }
        if (!c.libraryAfter.empty()) {
            EXPECT_EQ(c.libraryAfter, board.read(c.libraryName));
        }
        if (!c.counterAfter.empty()) {
            EXPECT_EQ(c.counterAfter,
                      board.read(c.counterName.empty() ? "RY-QUOTE.CFG" : c.counterName));
        }
        // Nothing beside the board's own files: no second spelling, no
        // leftover of a conversion.
        for (const std::string& entry : board.list()) {
            const bool own = entry == c.libraryName || entry == c.counterName ||
                             entry == "RY-QUOTE.CFG" || entry == "QUOTE.ASC" ||
                             entry == "QUOTE.ANS";
            EXPECT_TRUE(own) << entry;
        }
        if (c.counterName.empty()) {
            const Outcome counted = board.run({"/Q"});
            EXPECT_EQ(0, counted.status) << counted.err;
        }
        const Outcome next = board.run(c.then);
        EXPECT_EQ(0, next.status) << next.err;
        EXPECT_EQ("", next.err);
        if (!c.published.empty()) {
            EXPECT_NE(std::string::npos, board.read("QUOTE.ASC").find(c.published + "\r\n"));
        }
    }
}

// A counter file that counts no quote publishes quote 1 every night: each
// run says so, and the run is otherwise as it always was.
TEST(Advice, ACountOfNoQuotesIsToldOnEveryRun) {
    Board board;
    board.lay(quotes(3), "1\r\n0\r\n");
    const std::string warning =
        "ry-fg20: warning: RY-QUOTE.CFG: counts 0 quotes, so every run publishes quote 1; count "
        "the quotes with ry-fg20 /Q\n";
    for (const char* counter : {"2\r\n0\r\n", "2\r\n0\r\n"}) {
        const Outcome run = board.run({"/N"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(warning, run.err);
        EXPECT_EQ(counter, board.read("RY-QUOTE.CFG"));
        EXPECT_NE(std::string::npos, board.read("QUOTE.ASC").find("Q1\r\n"));
    }
    EXPECT_EQ(0, board.run({"/Q"}).status);
    EXPECT_EQ("", board.run({"/N"}).err);
}

// Text that holds no switch is ignored as it always was, and said so.
TEST(Advice, TextWithoutASwitchIsNamed) {
    Board board;
    board.lay(quotes(3), "2\r\n3\r\n");
    const Outcome run = board.run({"N", "/X"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("3\r\n3\r\n", board.read("RY-QUOTE.CFG"));
    EXPECT_EQ(
        "ry-fg20: warning: ignored: 'N' holds no switch (/N /Tx /S /H /R /C /Q /?, in any "
        "case)\nry-fg20: warning: ignored: '/X' holds no switch (/N /Tx /S /H /R /C /Q /?, in "
        "any case)\n",
        run.err);
}

// An option's text that cannot be written fails the option.
TEST(Advice, AnOptionThatCannotBeWrittenFails) {
    for (const char* option : {"--help", "--version"}) {
        Board board;
        const Outcome run = board.run({option}, "/dev/full");
        EXPECT_EQ(74, run.status) << option;
        EXPECT_EQ("ry-fg20: standard output: cannot write: No space left on device\n", run.err);
    }
}

// A system account made for one test, removed with it.
class TestAccount {
public:
    explicit TestAccount(const std::string& role) {
        name_ = "ryfg" + role + std::to_string(getpid());
        // The account files are locked while another test changes them.
        for (int attempt = 0; attempt < 50 && !ready_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ready_ = quiet("getent passwd " + name_) == 0 ||
                     quiet(
                         "useradd --system --user-group --no-create-home --shell "
                         "/usr/sbin/nologin " +
                         name_) == 0;
        }
    }
    ~TestAccount() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (quiet("getent passwd " + name_) != 0 || quiet("userdel " + name_) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        quiet("groupdel " + name_);
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

    static int quiet(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string name_;
    bool ready_ = false;
};

// A root run in a user's board whose ANSI bulletin is a link into the
// display directory of another account: the first failure's hint gives both
// ways, either of them followed lets the next run publish, and its unit
// line is one systemd takes.
TEST(Advice, ALinkIntoAnotherAccountsDirectoryIsPutRightInOneStep) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root's rights to make accounts";
    const struct {
        std::string way;
        std::string marker;  // what stands before the commands
    } cases[] = {
        {"the directory's group for the board's user", "through the directory's group (as root: "},
        {"the board run as the directory's owner", ", who owns "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        TestAccount board_user("b"), display_owner("d");
        ASSERT_TRUE(board_user.ready() && display_owner.ready());
        Board board;
        namespace fs = std::filesystem;
        fs::permissions(board.dir().parent_path(), fs::perms(0755));
        board.lay(quotes(3), "2\r\n3\r\n");
        board.write("../outside/QUOTE.ANS", "the display's bulletin");
        board.symlink("QUOTE.ANS", "../outside/QUOTE.ANS");
        const std::string dir = board.dir().string(), display = board.outside().string();
        ASSERT_EQ(0, TestAccount::quiet("chown -R " + board_user.name() + ": " + dir + " && " +
                                        "chown -R " + display_owner.name() + ": " + display));

        const Outcome refused = board.run({"/N"});
        ASSERT_EQ(75, refused.status) << refused.err;
        EXPECT_EQ("the display's bulletin", board.read("../outside/QUOTE.ANS"));
        EXPECT_NE(std::string::npos, refused.err.find("hint: QUOTE.ANS leads into " + display +
                                                      ", where " + board_user.name()))
            << refused.err;
        std::string command = commandIn(refused.err, c.marker, ")");
        if (command.starts_with(display)) command = command.substr(command.find("as root: ") + 9);
        command = command.substr(0, command.find(", and a root run"));
        ASSERT_FALSE(command.empty()) << refused.err;
        EXPECT_EQ(0, shell(board, command).status) << command;
        for (int night = 1; night <= 2; ++night) {
            const Outcome run = board.run({"/N"});
            EXPECT_EQ(0, run.status) << command << "\n" << run.err;
            EXPECT_EQ("", run.err);
        }
        EXPECT_EQ(board.read("QUOTE.ASC").substr(0, 3), "\xDA\xC4\xBF");
        EXPECT_NE("the display's bulletin", board.read("../outside/QUOTE.ANS"));

        // The unit line, as systemd reads it.
        const std::string unit = commandIn(refused.err, "ReadWritePaths=", "");
        EXPECT_EQ(display, unit);
        const std::string analyze = test::findExecutable("systemd-analyze");
        if (analyze.empty()) continue;
        board.write("../work/ry-check.service",
                    "[Service]\nType=oneshot\nExecStart=/bin/true\n"
                    "ReadWritePaths=" +
                        unit + "\n");
        const Outcome verified =
            shell(board, analyze + " verify " + board.work().string() + "/ry-check.service 2>&1");
        EXPECT_EQ(std::string::npos, verified.out.find("ReadWritePaths")) << verified.out;
    }
}

}  // namespace
}  // namespace ry::e2e
