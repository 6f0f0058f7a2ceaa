// The whole program on the in-memory file system: which action a command
// line runs, and what a failure at any file operation leaves behind.

#include "driver/program.h"

#include <gtest/gtest.h>

#include <optional>

#include "driver/options.h"
#include "platform/shell.h"
#include "store/advice.h"
#include "support/expected_output.h"
#include "support/program_fixture.h"
#include "support/test_hooks.h"

namespace ry {
namespace {

using test::FakeFileSystem;
using test::FileOp;
using test::lockWaitFor;
using test::ProgramRun;
using test::testSwapHook;

// Three quotes, each closed by a line holding just ^. The first has two lines and every line is
// unique, so a test can tell from a bulletin's text which quote was published.
const std::string kLibrary = "A1\r\nA2\r\n^\r\nB1\r\n^\r\nC1\r\n^\r\n";

// Returned by value so that each case starts from fresh files: a successful run rewrites the
// counter file, and a shared board would carry that into the next case. Callers change the clock,
// terminal or failures on the copy before calling run.
ProgramRun board(const std::string& counter) {
    ProgramRun p;
    p.fs.files["RY-QUOTE.LIB"] = kLibrary;
    p.fs.files["RY-QUOTE.CFG"] = counter;
    return p;
}

// The cases fix the precedence when several switches are given: the chart (/S) beats counting
// (/Q), counting beats help (/?), and help beats a generation, whatever their order. Case does not
// matter, and a switch is also found inside a longer argument: C:/QUOTES holds /Q and therefore
// counts.
TEST(Dispatch, OneActionPerCommandLine) {
    const std::string help = test::crlfLines(test::kHelpRows);
    const std::string chart = test::crlfLines(test::kChartRows);
    const std::string count = test::crlfLines(test::countRows(3));
    const std::string published = "\x1b[31mB1";  // the ANSI bulletin of quote 2
    const struct {
        std::vector<std::string> arguments;
        std::string shows;  // text on the screen, or in QUOTE.ANS for a generation
        std::string err = "";
    } cases[] = {
        {{}, published},
        {{"/?"}, help},
        {{"/?", "/N", "/H", "/R", "/C"}, help},
        {{"/S", "/Q", "/?"}, chart},
        {{"/Q", "/?"}, count},
        {{"/R", "/Q"}, count},
        {{"/q"}, count},
        // Text that holds no switch is ignored, and said so; a minus sign
        // makes an option instead (OptionRun).
        {{"\\Q", "/x"},
         published,
         "ry-fg20: warning: ignored: '\\Q' holds no switch (/N /Tx /S /H /R /C /Q /?, in any "
         "case)\nry-fg20: warning: ignored: '/x' holds no switch (/N /Tx /S /H /R /C /Q /?, in "
         "any case)\n"},
        {{"C:/QUOTES"}, count},
    };
    for (const auto& k : cases) {
        // Counter 2 selects the second quote, B1, which is the text that published looks for.
        ProgramRun p = board("2\r\n3\r\n");
        EXPECT_EQ(p.run(k.arguments), 0);
        // A generation is recognised by its expected text and looked up in QUOTE.ANS; the other
        // actions are looked up on the screen. The conditional evaluates just the chosen side,
        // which matters because operator[] inserts a missing key: reading QUOTE.ANS for the other
        // actions would create it and break the count check below.
        const std::string where = k.shows == published ? p.fs.files["QUOTE.ANS"] : p.out.bytes;
        EXPECT_NE(where.find(k.shows), std::string::npos) << testing::PrintToString(k.arguments);
        EXPECT_EQ(k.err, p.err.bytes) << testing::PrintToString(k.arguments);
        if (k.shows != published) {
            EXPECT_EQ(p.fs.files.count("QUOTE.ANS"), 0u) << testing::PrintToString(k.arguments);
        }
        // Only the actions that read the board take it, and clean up after
        // every file a run of it writes.
        const bool readsBoard = k.shows == published || k.shows == count;
        EXPECT_EQ(p.fs.calls(FileOp::Lock), readsBoard ? 1 : 0);
        if (readsBoard) {
            // The order is compared too. Counting names the two bulletins as well, although it
            // leaves QUOTE.ANS uncreated, so both actions must pass the same list to the lock.
            EXPECT_EQ(p.fs.lockedFor,
                      (std::vector<std::string>{"RY-QUOTE.CFG", "QUOTE.ASC", "QUOTE.ANS"}));
        }
    }
}

// The first part checks how the settings' text is read, the second that the values given to a run
// reach the file system. A wait of "0" is valid and means no waiting, while unset, empty, negative
// or partly numeric text falls back to 60 seconds.
TEST(Settings, TheLockWaitsAndTheSwapHookComeFromTheTop) {
    const struct {
        const char* text;
        std::chrono::milliseconds wait;
    } waits[] = {{nullptr, std::chrono::seconds(60)}, {"250", std::chrono::milliseconds(250)},
                 {"0", std::chrono::milliseconds(0)}, {"-1", std::chrono::seconds(60)},
                 {"5s", std::chrono::seconds(60)},    {"", std::chrono::seconds(60)}};
    for (const auto& k : waits) {
        EXPECT_EQ(lockWaitFor(k.text), k.wait) << (k.text ? k.text : "unset");
    }
    // The cast gives the braced list a single element type; a bare nullptr beside string literals
    // would leave it nothing to deduce.
    for (const char* none : {static_cast<const char*>(nullptr), "", "0", "two"}) {
        EXPECT_FALSE(testSwapHook(none)) << (none ? none : "unset");
    }

    ProgramRun p = board("2\r\n3\r\n");
    // Deliberately unlike the 60 second default, so that finding 7 ms in the file system proves
    // the setting was passed on.
    p.lockWait = std::chrono::milliseconds(7);
    std::vector<std::size_t> swaps;
    // The hook receives the number of files swapped so far, not an index from zero, so three files
    // give 1, 2, 3.
    p.afterSwap = [&](std::size_t done) { swaps.push_back(done); };
    ASSERT_EQ(p.run({"/N"}), 0);
    EXPECT_EQ(p.fs.lockWait, std::chrono::milliseconds(7));
    EXPECT_EQ(swaps, (std::vector<std::size_t>{1, 2, 3}));  // both bulletins and the counter file
}

// A current number above the count starts again at quote 1, and the increment comes after that.
// With 3 of 3 the third quote is published and 4 is written; the next run finds 4 above 3,
// publishes the first quote and writes 2. Numbers below 1 also publish the first quote but are
// merely incremented: 0 becomes 1, so that quote appears twice running, and -5 becomes -4. A
// fraction survives: 2.5 publishes the third quote and leaves 3.5. A count of 0 acts as any count
// that is exceeded.
TEST(Generation, CounterStates) {
    const struct {
        std::string counter;
        std::string published;  // QUOTE.ASC without frames
        std::string written;
    } cases[] = {
        {"1\r\n3\r\n", "A1\r\nA2\r\n", "2\r\n3\r\n"},
        {"2\r\n3\r\n", "B1\r\n", "3\r\n3\r\n"},
        {"3\r\n3\r\n", "C1\r\n", "4\r\n3\r\n"},
        {"4\r\n3\r\n", "A1\r\nA2\r\n", "2\r\n3\r\n"},
        {"0\r\n3\r\n", "A1\r\nA2\r\n", "1\r\n3\r\n"},
        {"-5\r\n3\r\n", "A1\r\nA2\r\n", "-4\r\n3\r\n"},
        {"2.5\r\n3\r\n", "C1\r\n", "3.5\r\n3\r\n"},
        {"7\r\n0\r\n", "A1\r\nA2\r\n", "2\r\n0\r\n"},
    };
    for (const auto& k : cases) {
        ProgramRun p = board(k.counter);
        // With /H the bulletin has no frame, so the whole file can be compared with the bare
        // quote.
        EXPECT_EQ(p.run({"/H"}), 0) << k.counter;
        EXPECT_EQ(p.fs.files["QUOTE.ASC"], k.published) << k.counter;
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], k.written) << k.counter;
    }
}

TEST(Generation, RandomPickKeepsTheCounter) {
    // The clock values reach from midnight to just short of 86400 seconds, the end of the day. The
    // test accepts any of the three quotes: it requires the pick to stay within the library, not
    // to be a particular one.
    for (float clock : {0.0f, 100.5f, 86399.99f}) {
        ProgramRun p = board("2\r\n3\r\n");
        p.clock = clock;
        EXPECT_EQ(p.run({"/R", "/H"}), 0);
        const std::string& asc = p.fs.files["QUOTE.ASC"];
        EXPECT_TRUE(asc == "A1\r\nA2\r\n" || asc == "B1\r\n" || asc == "C1\r\n") << asc;
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], "2\r\n3\r\n");
    }
    // With a count of 1 the pick has one possible result. The current number 9 lies beyond the
    // count, yet it is neither reset nor incremented, because a random run leaves the counter file
    // alone.
    ProgramRun one = board("9\r\n1\r\n");
    EXPECT_EQ(one.run({"/R", "/H"}), 0);
    EXPECT_EQ(one.fs.files["QUOTE.ASC"], "A1\r\nA2\r\n");
    EXPECT_EQ(one.fs.files["RY-QUOTE.CFG"], "9\r\n1\r\n");
}

TEST(Generation, CentredOverlongLineIsEchoedFromColumnOne) {
    ProgramRun p;
    const std::string longLine(79, 'L');
    p.fs.files["RY-QUOTE.LIB"] = "short\r\n" + longLine + "\r\n^\r\n";
    p.fs.files["RY-QUOTE.CFG"] = "1\r\n1\r\n";
    p.terminal = true;
    EXPECT_EQ(p.run({"/C", "/H"}), 0);
    // The five-character line gets 37 spaces, half of 80 - 5 rounded down. The 79-character line
    // leaves no room for a margin and is written unchanged; it neither fails the run nor stops the
    // counter from advancing to 2.
    EXPECT_EQ(p.fs.files["QUOTE.ASC"], std::string(37, ' ') + "short\r\n" + longLine + "\r\n");
    EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], "2\r\n1\r\n");
}

// Counting needs just the first number, so a file of one number is accepted and completed. A
// separator is a line of exactly ^: "^ ", " ^" and "^^" do not count, but a final ^ without CR LF
// does. Lines ended by LF alone give 0 quotes, text after the last separator adds none, and the
// byte 1A ends the library, which leaves one of three separators counted. In the counter file LF
// ends no line either, so 5 and 12 join as 512.
TEST(Counting, RewritesTheCountKeepingTheCurrentQuote) {
    const struct {
        std::string counter;
        std::string library;
        std::string written;
        int count;
    } cases[] = {
        {"40\r\n7\r\n", kLibrary, "40\r\n3\r\n", 3},
        {"1\r\n", kLibrary, "1\r\n3\r\n", 3},
        {"5\n12\n", kLibrary, "512\r\n3\r\n", 3},
        {"2\r\n2\r\n", "", "2\r\n0\r\n", 0},
        {"2\r\n2\r\n", "a\n^\nb\n^\n", "2\r\n0\r\n", 0},
        {"2\r\n2\r\n", "a\r\n^ \r\n ^\r\n^^\r\n^", "2\r\n1\r\n", 1},
        {"2\r\n2\r\n", "^\r\n^\r\ntail\r\n", "2\r\n2\r\n", 2},
        {"2\r\n2\r\n", "^\r\n\x1a^\r\n^\r\n", "2\r\n1\r\n", 1},
    };
    for (const auto& k : cases) {
        ProgramRun p;
        p.fs.files["RY-QUOTE.CFG"] = k.counter;
        p.fs.files["RY-QUOTE.LIB"] = k.library;
        EXPECT_EQ(p.run({"/Q", "/N"}), 0);
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], k.written) << k.library;
        // The whole output is compared, so anything printed besides the count's rows fails the
        // test.
        EXPECT_EQ(p.out.bytes, test::crlfLines(test::countRows(k.count))) << k.library;
    }
}

// The report as the screen shows it, CR LF line ends included; tests compare it with the end of
// the output because the screen header comes before it.
std::string report(int code) {
    return test::crlfLines(test::errorReportRows(code));
}

TEST(ErrorReport, EndsTheRunWithItsCodeAndChangesNoFile) {
    const struct {
        std::string counter;
        std::vector<std::string> arguments;
        // Unlike counting, a generation needs both numbers, so "1" alone ends with 62. With 5 and
        // 9 the current number is within the claimed count and does not start again at 1; the run
        // then reaches the end of a library of three quotes.
        int code;
    } cases[] = {
        {"", {}, 62},
        {"", {"/Q"}, 62},
        {"1\r\n", {}, 62},
        {"5\r\n9\r\n", {}, 62},     // the library ends before quote 5
        {"1\r\n3\r\n", {"/C"}, 0},  // for comparison: this one succeeds
        {"1E40\r\n3\r\n", {}, 6},
    };
    for (const auto& k : cases) {
        ProgramRun p = board(k.counter);
        // An existing bulletin makes a partial run visible: if it were replaced before the
        // failure, the comparison with the copy taken next would differ.
        p.fs.files["QUOTE.ASC"] = "old plain";
        const auto before = p.fs.files;
        EXPECT_EQ(p.run(k.arguments), k.code) << k.counter;
        // The successful run has rewritten its files, so the checks for a failed run do not apply
        // to it.
        if (k.code == 0) continue;
        EXPECT_EQ(p.out.bytes.substr(p.out.bytes.size() - report(k.code).size()), report(k.code));
        EXPECT_EQ(p.fs.files, before) << k.counter;
        // Unchanged files are not enough: an output begun but not put in place would not show in
        // the map, so it is counted separately.
        EXPECT_EQ(p.fs.pendingOutputs(), 0);
    }
    ProgramRun missing;
    EXPECT_EQ(missing.run({}), 53);
    // A redirected output is not cleared: the report follows the screen header.
    EXPECT_TRUE(missing.out.bytes.ends_with("\r\n\r\n" + report(53)));
    // The failed run must not create the counter file or a bulletin on an empty board.
    EXPECT_TRUE(missing.fs.files.empty());
}

// A run is all or nothing, even when it fails after some files have been swapped. An operation
// missing from this list is not tried, so a new one that a run uses belongs here as well.
TEST(ErrorReport, AFailureAtAnyFileOperationChangesNoFile) {
    const FileOp ops[] = {
        FileOp::OpenInput, FileOp::Read,       FileOp::CloseInput, FileOp::OpenOutput,
        FileOp::Write,     FileOp::Sync,       FileOp::Replace,    FileOp::SyncDirectories,
        FileOp::Lock,      FileOp::BeginCommit};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"/Q"}}) {
        // A run without failures supplies the number of calls of each operation; the loops below
        // then fail the first, the second and so on, each on a fresh board. An operation this
        // action does not use has a count of 0 and is skipped.
        ProgramRun clean = board("2\r\n3\r\n");
        ASSERT_EQ(clean.run(arguments), 0);
        for (FileOp op : ops) {
            for (int nth = 1; nth <= clean.fs.calls(op); ++nth) {
                ProgramRun p = board("2\r\n3\r\n");
                // QUOTE.ASC exists beforehand and QUOTE.ANS does not, so undoing a generation has
                // to restore the old contents of one and remove the other. Comparing the whole map
                // checks both.
                p.fs.files["QUOTE.ASC"] = "old";
                const auto before = p.fs.files;
                // The same code is injected for every operation, so the exit status and the report
                // must come from the failure itself and not from the place where it happened.
                p.fs.failAt(op, nth, 61);
                EXPECT_EQ(p.run(arguments), 61) << static_cast<int>(op) << " #" << nth;
                EXPECT_EQ(p.fs.files, before) << static_cast<int>(op) << " #" << nth;
                EXPECT_EQ(p.fs.pendingOutputs(), 0);
                EXPECT_TRUE(p.out.bytes.ends_with(report(61))) << p.out.bytes;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Standard error

// The counter file's command is that of the system the tests run on.
std::string counterCommand(std::vector<std::string> values) {
    return counterFileCommand(kHostShell, "RY-QUOTE.CFG", values);
}
// The suggested count of 0 is just a start: the /Q run that the hint asks for next replaces it
// with the real number. The directory is the one the fake file system reports when a test sets
// none.
const std::string kMissingHint =
    "ry-fg20: hint: no counter file in /srv/bbs, where ry-fg20 was started: run it in the "
    "board's directory, or make one there with " +
    counterCommand({"1", "0"}) + ", then count the quotes with ry-fg20 /Q\n";
// Expected when the counter file exists but yields fewer numbers than the action needs: empty,
// blank, or with one number for a generation.
const std::string kCreateHint = "ry-fg20: hint: make the counter file anew with " +
                                counterCommand({"1", "0"}) +
                                " (two numbers, each on a line ended by CR LF), then count the "
                                "quotes with ry-fg20 /Q\n";
// Expected when the library and the counter file disagree: too few quotes for the chosen number,
// or a chosen quote without its closing line.
const std::string kCountHint =
    "ry-fg20: hint: count the quotes with ry-fg20 /Q after every edit of RY-QUOTE.LIB (its "
    "lines end in CR LF)\n";

TEST(StandardError, OneMessageForEachFailureTheProgramFinds) {
    const struct {
        // Absent and empty are different failures: no counter file gives error 53 and
        // kMissingHint, an empty one gives 62 and kCreateHint.
        std::optional<std::string> counter;  // none: no counter file
        std::optional<std::string> library;
        std::vector<std::string> arguments;
        int code;
        // The complete error stream, compared for equality, so a second message or a hint where
        // none is expected fails the case. The number too large and the overlong line have no
        // hint.
        std::string err;
    } cases[] = {
        {std::nullopt,
         kLibrary,
         {},
         53,
         "ry-fg20: RY-QUOTE.CFG: cannot open: File not found (error 53)\n" + kMissingHint},
        {std::nullopt,
         kLibrary,
         {"/Q"},
         53,
         "ry-fg20: RY-QUOTE.CFG: cannot open: File not found (error 53)\n" + kMissingHint},
        {"2\r\n3\r\n",
         std::nullopt,
         {},
         53,
         "ry-fg20: RY-QUOTE.LIB: cannot open: File not found (error 53)\n"
         "ry-fg20: hint: no quote library in /srv/bbs, where ry-fg20 was started: run it in the "
         "board's directory, which holds the library and the counter file\n"},
        {"",
         kLibrary,
         {},
         62,
         "ry-fg20: RY-QUOTE.CFG: holds no number: Input past end of file (error 62)\n" +
             kCreateHint},
        {"  ",
         kLibrary,
         {"/Q"},
         62,
         "ry-fg20: RY-QUOTE.CFG: holds no number: Input past end of file (error 62)\n" +
             kCreateHint},
        {"1\r\n",
         kLibrary,
         {},
         62,
         "ry-fg20: RY-QUOTE.CFG: ends after its first number: Input past end of file (error "
         "62)\n" +
             kCreateHint},
        {"1E40\r\n3\r\n",
         kLibrary,
         {},
         6,
         "ry-fg20: RY-QUOTE.CFG: holds a number too large: Overflow (error 6)\n"},
        {"5\r\n9\r\n",
         kLibrary,
         {},
         62,
         "ry-fg20: RY-QUOTE.LIB: holds 3 quotes; quote 5 was to be published (the counter file "
         "counts 9): Input past end of file (error 62)\n" +
             kCountHint},
        {"1\r\n3\r\n",
         "",
         {"/R"},
         62,
         "ry-fg20: RY-QUOTE.LIB: holds 0 quotes; quote 1 was to be published (the counter file "
         "counts 3): Input past end of file (error 62)\n" +
             kCountHint},
        {"2\r\n2\r\n",
         "A\r\n^\r\nB\r\n",
         {},
         62,
         "ry-fg20: RY-QUOTE.LIB: ends inside quote 2, before the ^ line that closes it: Input "
         "past end of file (error 62)\n" +
             kCountHint},
        {"1\r\n1\r\n",
         std::string(32767, 'x'),
         {"/H"},
         5,
         "ry-fg20: RY-QUOTE.LIB: line 1 is longer than 32766 bytes: Illegal function call "
         "(error 5)\n"},
        {"1\r\n1\r\n",
         std::string(32767, 'x'),
         {"/Q"},
         5,
         "ry-fg20: RY-QUOTE.LIB: line 1 is longer than 32766 bytes: Illegal function call "
         "(error 5)\n"},
    };
    for (const auto& k : cases) {
        ProgramRun p;
        // An empty string must still create the file; testing the optional rather than its text
        // keeps the 53 and 62 cases apart.
        if (k.counter) p.fs.files["RY-QUOTE.CFG"] = *k.counter;
        if (k.library) p.fs.files["RY-QUOTE.LIB"] = *k.library;
        EXPECT_EQ(k.code, p.run(k.arguments)) << k.err;
        EXPECT_EQ(k.err, p.err.bytes);
    }
}

TEST(StandardError, TheFileLayersWordsAreKeptAndTheFileNamed) {
    // What the file layer knows stays; the channel names the file and the
    // operation where the layer did not.
    const struct {
        FileOp op;
        // Counts the calls of this operation within one generation. The counter file is opened
        // before the library, so OpenInput 2 is the library. Outputs go in the order QUOTE.ASC,
        // QUOTE.ANS, counter file: Write 1 is the plain bulletin, Replace 2 the ANSI one and Sync
        // 3 the counter file.
        int nth;
        // Code, file, operation and reason, where an empty part is filled in for the message. A
        // missing reason becomes the code's own text, as 57 becomes "Device I/O error"; a file
        // name already set stays as it is, as the lower-case ry-quote.lib shows.
        RunError error;
        std::string err;
    } cases[] = {
        {FileOp::OpenOutput, 1,
         RunError(75, "", "cannot write a temporary file in /srv/bbs", "Permission denied")
             .withHint(Hint::DirectoryNotWritable),
         "ry-fg20: QUOTE.ASC: cannot write a temporary file in /srv/bbs: Permission "
         "denied (error 75)\n"
         "ry-fg20: hint: /srv/bbs must be writable by this user: each file is replaced by a "
         "new one written beside it\n"},
        {FileOp::OpenInput, 2, RunError(53, "ry-quote.lib", "cannot open", "Too many open files"),
         "ry-fg20: ry-quote.lib: cannot open: Too many open files (error 53)\n"},
        {FileOp::Read, 1, RunError(57, "", "", "Input/output error"),
         "ry-fg20: RY-QUOTE.CFG: cannot read: Input/output error (error 57)\n"},
        {FileOp::Write, 1, RunError(61, "", "", "No space left on device").withTarget("/dev/full"),
         "ry-fg20: QUOTE.ASC -> /dev/full: cannot write: No space left on device (error 61)\n"},
        {FileOp::Replace, 2, RunError(70, "", "", "Read-only file system"),
         "ry-fg20: QUOTE.ANS: cannot be replaced: Read-only file system (error 70)\n"},
        {FileOp::Sync, 3, RunError(57),
         "ry-fg20: RY-QUOTE.CFG: cannot write to the disk: Device I/O error (error 57)\n"},
        {FileOp::CloseInput, 1, RunError(57),
         "ry-fg20: RY-QUOTE.CFG: cannot close: Device I/O error (error 57)\n"},
        // The second: the first makes the commit record durable.
        {FileOp::SyncDirectories, 2, RunError(57, "", "", "Input/output error"),
         "ry-fg20: cannot write the directory to the disk: Input/output error (error 57)\n"},
        {FileOp::OpenInput, 1,
         RunError(53, "", "", "No such file or directory").withHint(Hint::LibraryChanged),
         "ry-fg20: RY-QUOTE.CFG: cannot open: No such file or directory (error 53)\n"
         "ry-fg20: hint: another program wrote the file while the run read it; run again when "
         "it has finished\n"},
    };
    for (const auto& k : cases) {
        ProgramRun p = board("2\r\n3\r\n");
        p.fs.readPiece = 1 << 20;
        p.fs.failAt(k.op, k.nth, k.error);
        EXPECT_EQ(k.error.code(), p.run({})) << k.err;
        EXPECT_EQ(k.err, p.err.bytes);
        // The screen carries its own report with the same code, whatever the wording on standard
        // error.
        EXPECT_NE(p.out.bytes.find("Error:  " + std::to_string(k.error.code()) + " "),
                  std::string::npos);
    }
}

// A warning comes when two numbers ran together, not for every LF: "2" with LF alone is read
// correctly and passes silently. The suggested command depends on the outcome. After counting, "1"
// and "0" read as 10 have been saved as 10 and 3, so it offers 1 with the new count 3; after a
// failed generation the file is untouched and it offers the original 1 and 0.
TEST(StandardError, CounterFileWarningsChangeNothingElse) {
    const std::string lf =
        "ry-fg20: warning: RY-QUOTE.CFG: its lines end in LF alone, which ends no line here: ";
    const struct {
        std::string counter;
        std::vector<std::string> arguments;
        int code;
        std::string written;  // the counter file after the run
        std::string err;
    } cases[] = {
        {"1\n0\n",
         {"/Q", "/N"},
         0,
         "10\r\n3\r\n",
         lf +
             "\"1\" and \"0\" were read as one number, 10, and counting the quotes has "
             "rewritten the file as 10 and 3; to publish quote 1 next, write: " +
             counterCommand({"1", "3"}) + "\n"},
        {"1\n0\n",
         {"/N"},
         62,
         "1\n0\n",
         lf + "\"1\" and \"0\" were read as one number, 10; write it with CR LF line ends: " +
             counterCommand({"1", "0"}) +
             "\nry-fg20: RY-QUOTE.CFG: ends after its first number: Input past end of file (error "
             "62)\n" +
             kCreateHint},
        {"2\t3\r\n",
         {"/Q", "/N"},
         0,
         "23\r\n3\r\n",
         "ry-fg20: warning: RY-QUOTE.CFG: a TAB is no separator in this file: \"2\" and \"3\" "
         "were read as one number, 23, and counting the quotes has rewritten the file as 23 and "
         "3; to publish quote 2 next, write: " +
             counterCommand({"2", "3"}) + "\n"},
        {"2\r\n3\r\n", {"/Q", "/N"}, 0, "2\r\n3\r\n", ""},
        {"2\r\n3\r\n", {"/N"}, 0, "3\r\n3\r\n", ""},
        {"2\n", {"/Q", "/N"}, 0, "2\r\n3\r\n", ""},
    };
    for (const auto& k : cases) {
        ProgramRun p = board(k.counter);
        EXPECT_EQ(k.code, p.run(k.arguments)) << k.counter;
        EXPECT_EQ(k.written, p.fs.files["RY-QUOTE.CFG"]) << k.counter;
        EXPECT_EQ(k.err, p.err.bytes) << k.counter;
        // The console's stream is the one the same values, CR LF ended, give.
        if (k.code == 0 && k.arguments[0] == "/Q") {
            EXPECT_EQ("Please wait...\r\nNumber of Quotes:            3 \r\n\r\n", p.out.bytes);
        }
    }
}

TEST(StandardError, BelowTheScreenWhenItSharesTheTerminal) {
    // Moves the cursor to row 25, column 1, and then one line further, so that messages on a
    // shared terminal start below the 25-row screen instead of over it.
    const std::string below = "\x1b[25;1H\r\n";
    for (bool share : {false, true}) {
        for (bool terminal : {false, true}) {
            SCOPED_TRACE(std::to_string(share) + " " + std::to_string(terminal));
            ProgramRun failed;
            failed.terminal = terminal;
            failed.errorsShareTerminal = share;
            EXPECT_EQ(53, failed.run({}));
            // After everything of the screen, the terminal's attributes reset.
            EXPECT_EQ(share && terminal, failed.out.bytes.ends_with("\x1b[0m" + below));
            EXPECT_NE("", failed.err.bytes);

            ProgramRun fine = board("2\r\n3\r\n");
            fine.terminal = terminal;
            fine.errorsShareTerminal = share;
            EXPECT_EQ(0, fine.run({}));
            // A run with nothing to report must not move the cursor down, even on a shared
            // terminal.
            EXPECT_EQ(std::string::npos, fine.out.bytes.find(below));
            EXPECT_EQ("", fine.err.bytes);
        }
    }
}

// Standard output that drops what it is given, as a full disk behind a
// redirection does.
class LostOutput : public test::StringSink {
public:
    // Taking bytes stays as StringSink does it; this answer alone tells the run that its output
    // was lost.
    std::string failure() const override { return "No space left on device"; }
};

// Lost output does not change the result of a board run: it stays 0, or 53 for the missing counter
// file, and the warning precedes that error. For an option it is the failure itself, with status
// 74 and no "warning:" in the message.
TEST(StandardError, LostStandardOutputIsAWarning) {
    const std::string warning =
        "ry-fg20: warning: standard output: cannot write: No space left on device\n";
    const struct {
        bool counter;
        std::vector<std::string> arguments;
        int code;
        std::string err;
    } cases[] = {
        {true, {"/N"}, 0, warning},
        {false,
         {},
         53,
         warning + "ry-fg20: RY-QUOTE.CFG: cannot open: File not found (error 53)\n" +
             kMissingHint},
        // An option's output is all it does: losing it fails the option.
        {false,
         {"--version"},
         74,
         "ry-fg20: standard output: cannot write: No space left on device\n"},
    };
    for (const auto& k : cases) {
        FakeFileSystem fs;
        fs.files["RY-QUOTE.LIB"] = kLibrary;
        if (k.counter) fs.files["RY-QUOTE.CFG"] = "2\r\n3\r\n";
        LostOutput out;
        test::StringSink err;
        // Built by hand rather than through ProgramRun, because the output has to be a LostOutput.
        Environment environment{
            .files = fs, .output = out, .secondsSinceMidnight = [] { return 0.0f; }, .errors = err};
        EXPECT_EQ(k.code, runProgram(k.arguments, environment));
        EXPECT_EQ(k.err, err.bytes);
    }
}

// ---------------------------------------------------------------------------
// Unix options

TEST(OptionRun, PrintsItsTextAndTouchesNothing) {
    const std::string version = versionText();
    const std::string unknown = "ry-fg20: hint: ry-fg20 --help lists the switches and options\n";
    // An option wins over any switches around it, and the first option decides: "-V" before "-x"
    // prints the version, while "-" before "--help" is refused as unknown. The minus sign never
    // stands for a slash, so "-Q" is an error and does not count.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, std::string(usageText()), ""},
        {{"-h"}, 0, std::string(usageText()), ""},
        {{"-?"}, 0, std::string(usageText()), ""},
        {{"/N", "--help"}, 0, std::string(usageText()), ""},
        {{"/Q", "/S", "-h", "/?"}, 0, std::string(usageText()), ""},
        {{"--version"}, 0, version, ""},
        {{"-V", "-x"}, 0, version, ""},
        {{"-x"}, 64, "", "ry-fg20: unknown option '-x'\n" + unknown},
        {{"/Q", "-Q"}, 64, "", "ry-fg20: unknown option '-Q'\n" + unknown},
        {{"-", "--help"}, 64, "", "ry-fg20: unknown option '-'\n" + unknown},
    };
    for (const auto& k : cases) {
        // A terminal, shared with the errors or not present at all, must make no difference here,
        // since no screen is drawn and no cursor is moved.
        for (bool terminal : {false, true}) {
            ProgramRun p = board("2\r\n3\r\n");
            p.terminal = terminal;
            p.errorsShareTerminal = terminal;
            const auto before = p.fs.files;
            EXPECT_EQ(k.status, p.run(k.arguments)) << testing::PrintToString(k.arguments);
            // No screen: the text alone, not a byte of the console.
            EXPECT_EQ(k.out, p.out.bytes) << testing::PrintToString(k.arguments);
            EXPECT_EQ(k.err, p.err.bytes) << testing::PrintToString(k.arguments);
            EXPECT_EQ(before, p.fs.files);
            // Unchanged files would not reveal a read, so the calls are checked too: an option
            // must work without opening the board.
            EXPECT_EQ(0, p.fs.calls(FileOp::OpenInput));
            EXPECT_EQ(0, p.fs.calls(FileOp::OpenOutput));
        }
    }
}

}  // namespace
}  // namespace ry
