// The built program's second channel and its Unix options: the message on
// standard error for each failure (the file, the system's cause, the code)
// with its hint, the warnings, where they stand on a terminal; the options
// that print and exit; the plain stream for terminals that cannot show the
// screen.

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "e2e/terminal_screen.h"
#include "support/expected_output.h"

namespace ry::e2e {
namespace {

namespace fs = std::filesystem;
using namespace ry::test;

using test::kThreeQuotes;

// expectMessage compares a hint with the run's second line as a whole, so these texts must match
// the program's wording exactly. The doubled backslashes put a backslash and a letter in the text,
// for the reader's printf to turn into CR LF; no real line end is in it, so linesOf keeps a hint
// as one line.
const std::string kCreateHint =
    "ry-fg20: hint: make the counter file anew with printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG (two "
    "numbers, each on a line ended by CR LF), then count the quotes with ry-fg20 /Q";
// "{DIR}" stands for the board's directory, where the run looked.
const std::string kMissingHint =
    "ry-fg20: hint: no counter file in {DIR}, where ry-fg20 was started: run it in the board's "
    "directory, or make one there with printf '1\\r\\n0\\r\\n' > RY-QUOTE.CFG, then count the "
    "quotes with ry-fg20 /Q";
// Not comparable as it stands: the {DIR} mark has to go through inBoard first, which the
// expectMessage that takes a Board does for each case.
const std::string kMissingLibraryHint =
    "ry-fg20: hint: no quote library in {DIR}, where ry-fg20 was started: run it in the board's "
    "directory, which holds the library and the counter file";

// Works on its own copy of the text and returns it with each mark replaced. A text without the
// mark, the empty one included, comes back unchanged, so a hint of either kind may be passed
// through.
std::string inBoard(std::string text, const fs::path& dir) {
    // The search begins anew after each replacement because the path has another length than the 5
    // characters of the mark, which moves the text behind it. The loop ends when no mark is left,
    // so the path put in must not hold the mark itself.
    for (auto at = text.find("{DIR}"); at != std::string::npos; at = text.find("{DIR}"))
        text.replace(at, 5, dir.string());
    return text;
}
// Expected where the library ends before the quote to be published is complete: once because the
// counter file names a quote beyond the last, once because LF line ends leave no separator to
// find.
const std::string kCountHint =
    "ry-fg20: hint: count the quotes with ry-fg20 /Q after every edit of RY-QUOTE.LIB (its "
    "lines end in CR LF)";
// The hint on a directory where no temporary file can be made, for this
// process's user.
std::string directoryHint(const std::string& dir) {
    // getpwuid returns null for a user id without an account entry, as a container run under a
    // bare number may have; the text then says "this user". The effective id is asked because the
    // system checks file creation against it, not against the real one.
    const passwd* account = getpwuid(geteuid());
    return "ry-fg20: hint: " + dir + " must be writable by " +
           (account != nullptr ? account->pw_name : "this user") +
           ", the user this run writes as: each file is replaced by a new one written beside it";
}

void lay(const Board& board, std::string_view library, std::string_view counter) {
    board.lay(library, counter);
}

// Splits at LF and drops it; a CR would stay in the line. Empty text gives no lines at all, and a
// final LF opens no further one: "a\nb\n" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A non-fatal failure, since a fatal assertion cannot be used in a function that
            // returns a value. The unfinished rest still becomes a line, so the caller's checks
            // can show what was written.
            ADD_FAILURE() << "a line without its LF: " << text.substr(start);
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over the LF. After an unfinished line this gives the size plus 1, which ends the
        // loop just as the size itself does.
        start = end + 1;
    }
    return lines;
}

// A directory in which this user cannot create a file, and why not: one
// without write permission, or, for root, which may write anywhere, one
// the kernel keeps (sysfs). Empty when there is none.
struct Unwritable {
    // An empty path means that each directory tried let this user create a file; the test that
    // asked then skips.
    fs::path dir;
    // The errno of the refused creation. The test takes both the expected words and the expected
    // exit status from it.
    int error = 0;
};

// Finds out by creating a file, not by reading mode bits, because the bits do not hold root back.
// The locked directory comes first, so /sys is tried only where a file could be made in spite of
// mode 0555.
Unwritable unwritableDirectory(const Board& board) {
    const fs::path locked = board.outside() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms(0555));
    for (const fs::path& dir : {locked, fs::path("/sys")}) {
        const fs::path probe = dir / "ry-probe";
        // O_EXCL together with O_CREAT makes the call fail if the name is already there. A success
        // therefore means that this call made the file, and the unlink below removes nothing that
        // stood there before.
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return {dir, errno};
        // The probe succeeded, so this directory is of no use for the test: the file is removed
        // again and the next candidate tried.
        close(fd);
        unlink(probe.c_str());
    }
    return {};
}

// ---------------------------------------------------------------------------
// One message for each failure

struct MessageCase {
    // Goes into the trace of a failing check, which is how a row of the table is told from its
    // neighbours.
    std::string name;
    // Lays the board before the snapshot is taken, so whatever it breaks counts as the state the
    // run must leave alone. The tests that lay their board by hand leave it empty and must not
    // call it.
    std::function<void(const Board&)> setUp;
    std::vector<std::string> arguments;
    // Checked twice: as the exit status of the process and as the number in " (error N)" at the
    // end of the message.
    int code;
    std::string file;          // the board's name, at the start of the message
    std::string cause;         // the system's words, the message's last part; "" unchecked
    std::string line;          // the whole message where the program alone knows it
    std::string hint;          // the hint line, if any
    bool systemCause;          // the cause comes from the file layer
    std::string warning = "";  // a warning line before the message
    std::string outPath = "";  // standard output to this device instead of a file
};

// Expects an optional warning, then the message, then an optional hint, and no further line. For
// RY-QUOTE.CFG, "No such file or directory" and 53 the message must begin with "ry-fg20:
// RY-QUOTE.CFG: " and end with ": No such file or directory (error 53)"; the words between are
// checked only where the case gives the whole line.
void expectMessage(const MessageCase& c, const Outcome& run) {
    EXPECT_EQ(c.code, run.status);
    std::vector<std::string> lines = linesOf(run.err);
    if (!c.warning.empty()) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.warning, lines.front());
        lines.erase(lines.begin());
    }
    // Fatal, because the lines are indexed below and a missing one would be read out of range. It
    // leaves only this function: the caller still goes on to compare the snapshots.
    ASSERT_EQ(c.hint.empty() ? 1u : 2u, lines.size()) << run.err;
    const std::string& message = lines[0];
    const std::string ending = " (error " + std::to_string(c.code) + ")";
    EXPECT_TRUE(message.starts_with("ry-fg20: " + c.file + ": ")) << message;
    EXPECT_TRUE(message.ends_with(ending)) << message;
    if (!c.line.empty()) {
        EXPECT_EQ(c.line, message);
    }
    // Together with the ending this ties the cause to the last place in the message, right before
    // the code. An empty cause turns the check off, for rows where the table fixes only the file
    // and the code.
    if (!c.cause.empty()) {
        EXPECT_TRUE(message.ends_with(": " + c.cause + ending)) << message;
    }
    if (!c.hint.empty()) {
        EXPECT_EQ(c.hint, lines[1]);
    }
}

// The scratch directory is known only once the Board exists, long after the table is built, so the
// mark is filled in here. The case is taken by value to leave the table's own row as it is.
void expectMessage(MessageCase c, const Outcome& run, const Board& board) {
    c.hint = inBoard(c.hint, board.dir());
    expectMessage(c, run);
}

TEST(StandardError, OneMessageForEachFailure) {
    // Returns the set-up as a function to be called later, so the texts are captured by value;
    // references to the parameters would dangle by then. The old bulletins are there to make a
    // failed run that touches them show up in the snapshot.
    auto board = [](std::string library, std::string counter) {
        return [library, counter](const Board& s) {
            lay(s, library, counter);
            s.write("QUOTE.ASC", "old plain bulletin\r\n");
            s.write("QUOTE.ANS", "old ANSI bulletin\r\n");
        };
    };
    // A board on which a run would succeed: quote 2 of 3 is due. Each case built on it then fails
    // through its one change alone.
    const auto normal = board(kThreeQuotes, "2\r\n3\r\n");
    // Runs the change after the normal set-up, since the changes remove or alter files which that
    // set-up writes. Both functions are captured by value because they outlive this call.
    auto with = [normal](std::function<void(const Board&)> change) {
        return [normal, change](const Board& s) {
            normal(s);
            change(s);
        };
    };
    auto without = [with](std::string name) {
        return with([name](const Board& s) { fs::remove(s.dir() / name); });
    };
    // The file has to go first: a directory cannot be created under a name that a file still
    // holds.
    auto directory = [with](std::string name) {
        return with([name](const Board& s) {
            fs::remove(s.dir() / name);
            fs::create_directory(s.dir() / name);
        });
    };
    // Only the file loses its write bits, its directory stays writable. A replacement by a new
    // file beside it would need the directory's permission alone, so the expected 75 shows that
    // the old file's mode counts too.
    auto readOnly = [with](std::string name) {
        return with([name](const Board& s) { fs::permissions(s.dir() / name, fs::perms(0444)); });
    };
    // LF ends no line here, so "5\n12\n" is one value, 512, and the file holds no second one. That
    // is why the case expects this warning and, after it, error 62 for a file that ends after its
    // first number.
    const std::string lfWarning =
        "ry-fg20: warning: RY-QUOTE.CFG: its lines end in LF alone, which ends no line here: \"5\" "
        "and \"12\" were read as one number, 512; write it with CR LF line ends: printf "
        "'5\\r\\n12\\r\\n' > RY-QUOTE.CFG";
    // /dev/full refuses each write with the error for a full disk, which gives these words. The
    // lost report must change neither the message that follows nor the exit status, 53 for the
    // missing counter file.
    const std::string lostOutput =
        "ry-fg20: warning: standard output: cannot write: No space left on device";

    // The rows are filled by position, so a new field in MessageCase must go to the end with a
    // default or each row shifts. Empty strings for cause and line switch those checks off, while
    // an empty hint demands that no hint line appears.
    const MessageCase cases[] = {
        {"counter file missing",
         without("RY-QUOTE.CFG"),
         {},
         53,
         "RY-QUOTE.CFG",
         "No such file or directory",
         "",
         kMissingHint,
         true},
        {"counter file missing, counting",
         without("RY-QUOTE.CFG"),
         {"/Q"},
         53,
         "RY-QUOTE.CFG",
         "No such file or directory",
         "",
         kMissingHint,
         true},
        {"library missing",
         without("RY-QUOTE.LIB"),
         {},
         53,
         "RY-QUOTE.LIB",
         "No such file or directory",
         "",
         kMissingLibraryHint,
         true},
        {"library is a directory",
         directory("RY-QUOTE.LIB"),
         {},
         75,
         "RY-QUOTE.LIB",
         "",
         "",
         "",
         true},
        {"plain bulletin is a directory",
         directory("QUOTE.ASC"),
         {},
         75,
         "QUOTE.ASC",
         "",
         "",
         "",
         true},
        {"counter file read-only",
         readOnly("RY-QUOTE.CFG"),
         {},
         75,
         "RY-QUOTE.CFG",
         "",
         "",
         "",
         true},
        {"counter file read-only, counting",
         readOnly("RY-QUOTE.CFG"),
         {"/Q"},
         75,
         "RY-QUOTE.CFG",
         "",
         "",
         "",
         true},
        // A device other than /dev/null would take the bulletin's bytes.
        {"a device behind the plain bulletin",
         with([](const Board& s) {
             // A link cannot be made over an existing name, hence the removal. The expected cause
             // speaks of the kind of file and not of a full disk, so the refusal has to come
             // before a write is tried.
             fs::remove(s.dir() / "QUOTE.ASC");
             fs::create_symlink("/dev/full", s.dir() / "QUOTE.ASC");
         }),
         {"/N"},
         75,
         "QUOTE.ASC -> /dev/full",  // a link names the file it leads to
         "it is a device, not a regular file",
         "",
         "",
         true},
        {"counter file empty",
         board(kThreeQuotes, ""),
         {},
         62,
         "RY-QUOTE.CFG",
         "",
         "ry-fg20: RY-QUOTE.CFG: holds no number: Input past end of file (error 62)",
         kCreateHint,
         false},
        {"counter file holds one value",
         board(kThreeQuotes, "1\r\n"),
         {},
         62,
         "RY-QUOTE.CFG",
         "",
         "ry-fg20: RY-QUOTE.CFG: ends after its first number: Input past end of file (error 62)",
         kCreateHint,
         false},
        {"counter file with LF line ends",
         board(kThreeQuotes, "5\n12\n"),
         {"/N"},
         62,
         "RY-QUOTE.CFG",
         "",
         "ry-fg20: RY-QUOTE.CFG: ends after its first number: Input past end of file (error 62)",
         kCreateHint,
         false,
         lfWarning},
        {"count beyond the library",
         board(kThreeQuotes, "4\r\n5\r\n"),
         {},
         62,
         "RY-QUOTE.LIB",
         "",
         "ry-fg20: RY-QUOTE.LIB: holds 3 quotes; quote 4 was to be published (the counter file "
         "counts 5): Input past end of file (error 62)",
         kCountHint,
         false},
        {"library with LF line ends",
         board("A\n^\nB\n^\n", "1\r\n2\r\n"),
         {},
         62,
         "RY-QUOTE.LIB",
         "",
         "ry-fg20: RY-QUOTE.LIB: ends inside quote 1, before the ^ line that closes it: Input "
         "past end of file (error 62)",
         kCountHint,
         false,
         "ry-fg20: warning: RY-QUOTE.LIB: no line is a quote separator and the lines end in LF "
         "alone; convert the library with: sed -i 's/\\r*$/\\r/' RY-QUOTE.LIB"},
        {"line too long",
         board(std::string(32767, 'x') + "\r\n^\r\n", "1\r\n1\r\n"),
         {"/Q"},
         5,
         "RY-QUOTE.LIB",
         "",
         "ry-fg20: RY-QUOTE.LIB: line 1 is longer than 32766 bytes: Illegal function call "
         "(error 5)",
         "",
         false},
        {"number beyond a double",
         board(kThreeQuotes, "1E400\r\n3\r\n"),
         {},
         6,
         "RY-QUOTE.CFG",
         "",
         "ry-fg20: RY-QUOTE.CFG: holds a number too large: Overflow (error 6)",
         "",
         false},
        {"standard output itself failing",
         without("RY-QUOTE.CFG"),
         {},
         53,
         "RY-QUOTE.CFG",
         "No such file or directory",
         "",
         kMissingHint,
         true,
         lostOutput,
         "/dev/full"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each row, so that a removed or locked file does not carry over into the
        // next case.
        Board scratch;
        c.setUp(scratch);
        // Must stand after the set-up and before the run: taken earlier it would count the
        // set-up's own changes, taken later it could miss the program's.
        const auto before = scratch.snapshot();
        const Outcome run = scratch.run(c.arguments, c.outPath);
        expectMessage(c, run, scratch);
        EXPECT_EQ(before, scratch.snapshot());
    }
}

TEST(StandardError, AnUnwritableDirectoryBehindALink) {
    Board scratch;
    lay(scratch, kThreeQuotes, "2\r\n3\r\n");
    const Unwritable unwritable = unwritableDirectory(scratch);
    // Has to come before the link is made: with an empty directory the link would point at a plain
    // relative name, and the run would have nothing to fail on.
    if (unwritable.dir.empty()) GTEST_SKIP() << "every directory is writable for this user";
    // The link's target does not exist, which a symbolic link allows. The run has to create it in
    // the unwritable directory, and that is the step which fails.
    fs::create_symlink(unwritable.dir / "quote.ans", scratch.dir() / "QUOTE.ANS");
    const auto before = scratch.snapshot();
    // A read-only file system is told apart from a missing permission: EROFS gives 70, another
    // refusal such as EACCES gives 75. The hint below follows the same choice.
    const int code = unwritable.error == EROFS ? 70 : 75;
    // Only the file layer can tell that a directory is at fault; a file
    // system that refuses all writing may be a service's sandbox.
    const std::string dir = unwritable.dir.string();
    const std::string hint =
        code == 75 ? directoryHint(dir)
                   : "ry-fg20: hint: " + dir +
                         " is on a file system that is read-only to this run; a systemd service "
                         "that may write there lists it in its unit: ReadWritePaths=" +
                         dir;
    const std::string file = "QUOTE.ANS -> " + (unwritable.dir / "quote.ans").string();
    // The cause is the system's text for the errno the probe met, so program and probe must be
    // refused in the same way. Name and set-up stay empty, as the board is laid above, and the
    // hint already holds its path, so the two-argument expectMessage is enough.
    const MessageCase c{"", {},   {"/N"}, code, file, std::strerror(unwritable.error),
                        "", hint, true};
    expectMessage(c, scratch.run(c.arguments));
    EXPECT_EQ(before, scratch.snapshot());
}

// A service's sandbox keeps most of the system read-only: a bulletin that is
// a link into a directory outside the unit's ReadWritePaths= fails with 70,
// and the hint names that directory and the setting. Made here with a
// read-only mount in a mount namespace of the run's own.
TEST(StandardError, AReadOnlyFileSystemBehindALinkNamesReadWritePaths) {
    const std::string unshare = test::findExecutable("unshare");
    if (unshare.empty()) GTEST_SKIP() << "no unshare here";
    Board scratch;
    lay(scratch, kThreeQuotes, "2\r\n3\r\n");
    // A mount point has to exist beforehand. The bulletin's link leads to a name inside it that is
    // not there, so the run must try to create a file on the read-only mount.
    const fs::path sealed = scratch.outside() / "sealed";
    fs::create_directory(sealed);
    fs::create_symlink(sealed / "quote.ans", scratch.dir() / "QUOTE.ANS");
    // Only root may write the mount's top (a tmpfs is everyone's by
    // default): a root run follows no link into a directory others can
    // write.
    std::string script = "mount -t tmpfs -o ro,mode=0755 tmpfs '" + sealed.string() + "' && exec";
    // Single quotes hand each word to the program unchanged by the shell; this holds as long as no
    // word contains one itself. Through the && and exec above, the program starts only if the
    // mount worked, and its exit status is the one seen.
    for (const std::string& word : test::programCommand({"/N"})) script += " '" + word + "'";
    // Tries the same kind of mount alone first, to tell a system that forbids it from a failing
    // program. The options give the command user and mount namespaces of its own and map the user
    // to root there, which lets an ordinary user mount; the mount is gone when the probe ends.
    Process probe(
        {unshare, "-Urm", "sh", "-c", "mount -t tmpfs -o ro tmpfs '" + sealed.string() + "'"},
        scratch.dir(), scratch.work() / "probe.out");
    if (probe.wait().status != 0) GTEST_SKIP() << "no mount namespace for this user";
    const auto before = scratch.snapshot();
    // The mount exists only in this process's namespace. The test itself still sees a plain empty
    // directory, so nothing has to be unmounted afterwards.
    Process run({unshare, "-Urm", "sh", "-c", script}, scratch.dir(), scratch.work() / "run.out");
    const Outcome outcome = run.wait();
    const std::string dir = sealed.string();
    const MessageCase c{"",
                        {},
                        {"/N"},
                        70,
                        "QUOTE.ANS -> " + (sealed / "quote.ans").string(),
                        "Read-only file system",
                        "",
                        "ry-fg20: hint: " + dir +
                            " is on a file system that is read-only to this run; a systemd "
                            "service that may write there lists it in its unit: ReadWritePaths=" +
                            dir,
                        true};
    expectMessage(c, outcome);
    EXPECT_EQ(before, scratch.snapshot());
}

TEST(StandardError, SuccessWritesNothingUnlessAWarningApplies) {
    // A warning changes the text on standard error but not the status 0. In "1\n0\n" the LF ends
    // no line, so 10 is read; counting needs only that first value and writes 10 and the count 3.
    // With the TAB, "2\t3" becomes 23 in the same way.
    const struct {
        std::string counter;
        std::vector<std::string> arguments;
        std::string written;
        std::string err;
    } cases[] = {
        {"2\r\n3\r\n", {"/N"}, "3\r\n3\r\n", ""},
        {"2\r\n3\r\n", {"/Q"}, "2\r\n3\r\n", ""},
        {"2\r\n3\r\n", {"/S"}, "2\r\n3\r\n", ""},
        {"1\n0\n",
         {"/Q"},
         "10\r\n3\r\n",
         "ry-fg20: warning: RY-QUOTE.CFG: its lines end in LF alone, which ends no line here: "
         "\"1\" and \"0\" were read as one number, 10, and counting the quotes has rewritten the "
         "file as 10 and 3; to publish quote 1 next, write: printf '1\\r\\n3\\r\\n' > "
         "RY-QUOTE.CFG\n"},
        {"2\t3\r\n",
         {"/Q"},
         "23\r\n3\r\n",
         "ry-fg20: warning: RY-QUOTE.CFG: a TAB is no separator in this file: \"2\" and \"3\" "
         "were read as one number, 23, and counting the quotes has rewritten the file as 23 and "
         "3; to publish quote 2 next, write: printf '2\\r\\n3\\r\\n' > RY-QUOTE.CFG\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.counter + " " + k.arguments[0]);
        Board board;
        lay(board, kThreeQuotes, k.counter);
        const Outcome run = board.run(k.arguments);
        EXPECT_EQ(0, run.status);
        // For /N this shows the move from 2 to 3. /Q finds the right count already there and /S
        // prints the chart only, so both leave the same two values.
        EXPECT_EQ(k.written, board.read("RY-QUOTE.CFG"));
        EXPECT_EQ(k.err, run.err);
    }
}

// ---------------------------------------------------------------------------
// Unix options

TEST(Options, PrintAndExitTouchingNoFile) {
    // Taken from the function of the driver itself, so the test checks that the built program
    // prints this text whole and on the right stream, not how it is worded.
    const std::string usage(usageText());
    const std::string hint = "ry-fg20: hint: ry-fg20 --help lists the switches and options\n";
    // 64 is the usual Unix status for a usage error. An unknown option stops the run even beside a
    // valid switch: with /S and --verbose no chart appears, so the expected output is empty.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"-?"}, 0, usage, ""},
        {{"/N", "--help"}, 0, usage, ""},  // the option wins over the DOS switches
        {{"/Q", "--help"}, 0, usage, ""},
        {{"--version"}, 0, "ry-fg20 " RY_PROJECT_VERSION "\n", ""},
        {{"-V"}, 0, versionText(), ""},
        {{"-x"}, 64, "", "ry-fg20: unknown option '-x'\n" + hint},
        {{"-N"}, 64, "", "ry-fg20: unknown option '-N'\n" + hint},
        {{"/S", "--verbose"}, 64, "", "ry-fg20: unknown option '--verbose'\n" + hint},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.arguments));
        Board board;
        lay(board, kThreeQuotes, "2\r\n3\r\n");
        // The board is one on which /N or /Q would work, so a switch that ran in spite of the
        // option could show in the files.
        const auto before = board.snapshot();
        const Outcome run = board.run(k.arguments);
        EXPECT_EQ(k.status, run.status);
        EXPECT_EQ(k.out, run.out);
        EXPECT_EQ(k.err, run.err);
        EXPECT_EQ(before, board.snapshot());
    }
}

// "--" ends the options: what follows is switch text, as any text is.
TEST(Options, AfterTheEndOfOptionsEveryArgumentIsSwitchText) {
    // The counter tells which action ran: 3 and 3 after a publication, 2 and 3 after a count. "-x"
    // would end the run with 64 before the "--"; behind it, it only draws a warning, and /N still
    // takes effect. A second "--" is text like the rest.
    const struct {
        std::vector<std::string> arguments;
        std::string counter;  // after the run
        std::string err;
    } cases[] = {
        {{"--", "/N"}, "3\r\n3\r\n", ""},
        {{"/N", "--", "/C"}, "3\r\n3\r\n", ""},
        {{"--", "/Q"}, "2\r\n3\r\n", ""},
        {{"--", "-x", "/N"},
         "3\r\n3\r\n",
         "ry-fg20: warning: ignored: '-x' holds no switch (/N /Tx /S /H /R /C /Q /?, in any "
         "case)\n"},
        {{"--", "--", "/N"},
         "3\r\n3\r\n",
         "ry-fg20: warning: ignored: '--' holds no switch (/N /Tx /S /H /R /C /Q /?, in any "
         "case)\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.arguments));
        Board board;
        lay(board, kThreeQuotes, "2\r\n3\r\n");
        const Outcome run = board.run(k.arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(k.err, run.err);
        EXPECT_EQ(k.counter, board.read("RY-QUOTE.CFG"));
    }
}

// ---------------------------------------------------------------------------
// In a terminal

std::string programCommand(const std::vector<std::string>& arguments) {
    // Gives one string for a shell, while test::programCommand gives the separate words. The
    // quotes keep the shell from taking the ? of /? as a file pattern; an argument must not hold a
    // single quote itself.
    std::string command = std::string("'") + RY_PROGRAM + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return command;
}

// Rows count from 1, so {"A1", "A2"} from row 5 are looked for in rows 5 and 6. Padding makes
// blanks after the text part of the check, while rows below the last expected one are not looked
// at: expectBlank covers those.
void expectRows(const TerminalScreen& screen, const std::vector<std::string>& rows,
                int firstRow = 1) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = firstRow + static_cast<int>(i);
        EXPECT_EQ(padded(rows[i]), screen.row(row)) << "row " << row;
    }
}

void expectBlank(const TerminalScreen& screen, int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row)
        EXPECT_EQ(padded(""), screen.row(row)) << "row " << row;
}

// The rows a line of ASCII text takes on an 80-column terminal.
std::vector<std::string> wrapped(const std::string& line) {
    std::vector<std::string> rows;
    // A line of 170 characters gives rows of 80, 80 and 10. An empty line gives none, and the
    // characters must take one column each, which holds for ASCII.
    for (std::size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
    return rows;
}

const std::string kMissingCounter = "ry-fg20: RY-QUOTE.CFG: cannot open: ";

TEST(TerminalStandardError, TheMessageStandsBelowTheReport) {
    Board board;
    // No counter file is written, which is what makes the run fail with 53 after it has opened the
    // screen.
    board.write("RY-QUOTE.LIB", kThreeQuotes);
    const TerminalScreen screen = runInTerminal(board, {"/H"}, Pane{80, 30, true});
    EXPECT_EQ(53, screen.status);
    // Rows 1 to 25 are the report's, as on a terminal of 25 rows.
    expectRows(screen, errorReportRows(53));
    expectBlank(screen, 19, 25);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ("1-80:40", screen.backgrounds(row)) << "row " << row;
    }
    EXPECT_EQ("1-80:90", screen.foregrounds(1));
    // Below them the message and its hint, in the terminal's own colours.
    EXPECT_TRUE(screen.row(26).starts_with(kMissingCounter)) << screen.row(26);
    // The message takes 72 columns: 36 for the beginning up to "cannot open: ", 25 for the
    // system's words and 11 for the code. It fits on one row, and the blank looked for after the
    // bracket comes from the unused rest.
    EXPECT_NE(std::string::npos, screen.row(26).find(" (error 53) ")) << screen.row(26);
    EXPECT_EQ("1-80:39", screen.foregrounds(26));
    const std::vector<std::string> hint = wrapped(inBoard(kMissingHint, board.dir()));
    expectRows(screen, hint, 27);
    // How many rows the hint takes depends on the length of the scratch path, so the cursor's row
    // is worked out from the wrapped text.
    EXPECT_EQ(27 + static_cast<int>(hint.size()), screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

TEST(TerminalStandardError, RedirectedItLeavesTheScreenAlone) {
    Board board;
    board.write("RY-QUOTE.LIB", kThreeQuotes);
    // The pane is the default one, and the message is looked for in screen.err instead of on the
    // screen. The cursor therefore stays in row 19, right under the report.
    const TerminalScreen screen = runInTerminal(board, {"/H"});
    EXPECT_EQ(53, screen.status);
    expectRows(screen, errorReportRows(53));
    expectBlank(screen, 19, 25);
    EXPECT_EQ(19, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
    EXPECT_TRUE(screen.err.starts_with(kMissingCounter)) << screen.err;
    EXPECT_TRUE(screen.err.ends_with(" (error 53)\n" + inBoard(kMissingHint, board.dir()) + "\n"))
        << screen.err;
}

TEST(TerminalStandardError, ASuccessLeavesTheCursorOnTheScreen) {
    Board board;
    lay(board, kThreeQuotes, "2\r\n3\r\n");
    const TerminalScreen screen = runInTerminal(board, {"/Q"}, Pane{80, 30, true});
    EXPECT_EQ(0, screen.status);
    // The label's 17 characters and 11 blanks fill columns 1 to 28, and the number follows with a
    // blank on either side, so the 3 stands in column 30.
    expectRows(screen, {"Number of Quotes:" + std::string(11, ' ') + " 3 "});
    expectBlank(screen, 2, 30);
    // With no message to write there is no move below row 25, although this terminal has 30 rows.
    EXPECT_EQ(3, screen.cursorRow);
    EXPECT_EQ(1, screen.cursorColumn);
}

TEST(TerminalOptions, PrintWithoutClearingTheScreen) {
    Board board;
    lay(board, kThreeQuotes, "2\r\n3\r\n");
    const auto before = board.snapshot();
    // Three commands share one terminal. The first leaves a line that a cleared screen would lose,
    // and the status kept is that of the last, 64 for the unknown option.
    const TerminalScreen screen =
        showInTerminal(board,
                       "printf 'shown before\\n'; " + programCommand({"--version"}) + "; " +
                           programCommand({"/S", "-x"}),
                       Pane{80, 25, true});
    EXPECT_EQ(64, screen.status);
    // The version text ends in a LF, which moves the cursor and is no part of the row, so its last
    // byte is cut off.
    expectRows(screen, {"shown before", versionText().substr(0, versionText().size() - 1),
                        "ry-fg20: unknown option '-x'",
                        "ry-fg20: hint: ry-fg20 --help lists the switches and options"});
    expectBlank(screen, 5, 25);
    EXPECT_EQ(before, board.snapshot());
}

TEST(PlainTerminals, DumbOrSmallTerminalsGetThePlainStreamInUtf8) {
    const struct {
        std::string name;
        std::string variables;  // before the command
        Pane pane;
    } cases[] = {
        {"TERM=dumb", "TERM=dumb", Pane{80, 25, true}},
        {"TERM unset", "env -u TERM", Pane{80, 25, true}},
        {"TERM empty", "TERM=", Pane{80, 25, true}},
        {"TERM=unknown", "TERM=unknown", Pane{80, 25, true}},
        {"79 columns", "", Pane{79, 25, true}},
        {"24 rows", "", Pane{80, 24, true}},
        // Whatever the locale says: the program has none.
        {"TERM=dumb, LC_ALL=C", "LC_ALL=C TERM=dumb", Pane{80, 25, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        lay(board, kThreeQuotes, "1\r\n3\r\n");
        // The blank belongs to the variables: without them the command must start directly with
        // the quoted program.
        const std::string prefix = c.variables.empty() ? "" : c.variables + " ";
        const TerminalScreen help = showInTerminal(board, prefix + programCommand({"/?"}), c.pane);
        EXPECT_EQ(0, help.status);
        expectRows(help, kHelpRows);
        // No colour, no cursor move: the terminal's own colours throughout,
        // where the screen would have set colour 7.
        for (int row = 1; row <= c.pane.rows; ++row) {
            EXPECT_EQ("1-80:39", help.foregrounds(row)) << "row " << row;
        }
        EXPECT_EQ(12, help.cursorRow);
        EXPECT_EQ(1, help.cursorColumn);

        // The frames' CP437 shows as its glyphs, as on the screen. On 79
        // columns each 80-column row of the frames wraps.
        if (c.pane.columns < 80) continue;
        Board other;  // a terminal server of its own
        lay(other, kThreeQuotes, "1\r\n3\r\n");
        const TerminalScreen published = showInTerminal(other, prefix + programCommand({}), c.pane);
        EXPECT_EQ(0, published.status);
        // The header fills rows 1 to 4, the two lines of quote 1 rows 5 and 6, and the footer
        // starts in row 7.
        expectRows(published, kScreenHeader);
        expectRows(published, {"A1", "A2"}, 5);
        expectRows(published, kScreenFooter, 7);
        EXPECT_EQ("1-80:39", published.foregrounds(5));
    }
}

// NO_COLOR set and not empty: the same screen, cell for cell, in the
// terminal's own colours; the bulletins keep theirs, which are their content.
TEST(PlainTerminals, NoColorDrawsTheScreenWithoutColours) {
    // Set but empty counts as not set, so the second round expects the usual colours.
    for (const char* value : {"1", ""}) {
        SCOPED_TRACE(std::string("NO_COLOR=") + value);
        const bool plain = *value != '\0';
        Board board;
        lay(board, kThreeQuotes, "1\r\n3\r\n");
        Board coloured;
        lay(coloured, kThreeQuotes, "1\r\n3\r\n");
        // The reference: a run without NO_COLOR on an equal board, whose bulletins are compared
        // byte for byte below. /N keeps the screen out of it. Without this run there is nothing to
        // compare with, hence the fatal check.
        ASSERT_EQ(0, coloured.run({"/N"}).status);
        const TerminalScreen screen = showInTerminal(
            board, std::string("NO_COLOR=") + value + " " + programCommand({}), Pane{80, 25, true});
        EXPECT_EQ(0, screen.status);
        expectRows(screen, kScreenHeader);
        expectRows(screen, {"A1", "A2"}, 5);
        expectRows(screen, kScreenFooter, 7);
        EXPECT_EQ(plain ? "1-80:39" : "1-80:90", screen.foregrounds(1));
        // "A1" takes columns 1 and 2 in the quote's colour 31 and the rest of the row stays in 37.
        // Without colours the whole row is in 39, the terminal's default.
        EXPECT_EQ(plain ? "1-80:39" : "1-2:31 3-80:37", screen.foregrounds(5));
        EXPECT_EQ(12, screen.cursorRow);
        EXPECT_EQ(coloured.read("QUOTE.ANS"), board.read("QUOTE.ANS"));
        EXPECT_EQ(coloured.read("QUOTE.ASC"), board.read("QUOTE.ASC"));
    }
}

}  // namespace
}  // namespace ry::e2e
