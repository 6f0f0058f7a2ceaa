// Hostile boards: counter files and libraries of garbage, of numbers out of
// range, of lines too long, of stray end marks and line ends; directories,
// link loops, devices and FIFOs where files should be. Whatever the board,
// a run ends by itself, never by a signal, either successfully (with whole
// bulletins and no temporary left) or with the error report, its code as the
// exit status, and the board as it was.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/expected_output.h"
#include "system/system_support.h"

namespace ry::systest {
namespace {

using namespace std::literals;

// Both lists are compared by content further on: check looks for whole bulletins where a case's
// arguments equal kPublish, and the library test picks its expected code by comparing with kCount.
// A case with one more argument would silently miss both.
const std::vector<std::string> kPublish = {"/N"};
const std::vector<std::string> kCount = {"/Q"};

// No run of a few small files comes near this; one that does waits for
// something that never comes.
constexpr std::chrono::milliseconds kFifoDeadline{5000};

// One run on one board. An empty code leaves the status open, yet every rule in check still holds
// for the run. The function lay is called long after the case was built, so it has to own whatever
// it uses.
struct Case {
    std::string name;
    std::function<void(const Board&)> lay;
    std::vector<std::string> arguments;
    std::optional<int> code;  // the exit status, where only one is right
    std::chrono::milliseconds deadline = kRunDeadline;
};

// Both contents are captured by value, because the board is laid after the caller's strings are
// gone. The two old bulletins are there so that a failed run that touched either of them shows as
// a difference between the snapshots.
std::function<void(const Board&)> files(std::string library, std::string counter) {
    return [library, counter](const Board& board) {
        board.lay(library, counter);
        board.write(kPlainFile, "old plain bulletin\r\n");
        board.write(kAnsiFile, "old ANSI bulletin\r\n");
    };
}

// The frames of each bulletin around its quote lines.
struct Frames {
    std::string plainHead, plainFoot, ansiHead, ansiFoot;
};

// A local static is initialised once even when several threads get here first, which matters as
// the cases are handed to parallelFor.
const Frames& frames() {
    static const Frames made = {
        test::crlfLines(test::kPlainHeader), test::crlfLines(test::kPlainFooter),
        test::crlfLines(test::kAnsiHeader), test::crlfLines(test::kAnsiFooter)};
    return made;
}

// The size is compared first because head and foot could otherwise share bytes: with head "ab" and
// foot "bc", the text "abc" starts and ends correctly but has 3 bytes where 4 are needed.
bool framed(const std::string& bulletin, const std::string& head, const std::string& foot) {
    return bulletin.size() >= head.size() + foot.size() && bulletin.starts_with(head) &&
           bulletin.ends_with(foot);
}

// Lays a board of its own, runs the program once and judges the result. An ASSERT that fails
// returns from this function alone, so the other cases of the list still get their run.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Board board;
    c.lay(board);
    // Taken after laying and before the run: this is the state a failed run has to leave behind.
    const Snapshot before = board.snapshot();
    const Outcome run = runProgram(board.dir(), c.arguments, board.work() / "out", {}, c.deadline);
    const Snapshot after = board.snapshot();
    // A hung run is told apart first, so that it is reported as such and not by whatever status it
    // was left with.
    ASSERT_FALSE(run.timedOut) << "the run did not end";
    // A death by signal is held as 128 plus the signal's number: status 139 gives 139 - 128 = 11,
    // a segmentation fault on Linux.
    ASSERT_FALSE(run.signalled()) << "killed by signal " << run.status - 128;
    // EXPECT rather than ASSERT, so that a run with the wrong code still has its board and its
    // report examined below.
    if (c.code) {
        EXPECT_EQ(*c.code, run.status) << run.out;
    }
    // A failure may have any code the case leaves open, but it needs a proper report and an
    // unchanged board. What follows concerns successful runs, hence the return.
    if (run.status != 0) {
        EXPECT_EQ("", failureProblem(run)) << run.out;
        EXPECT_TRUE(before == after) << "the board after the failed run:\n"
                                     << differences(before, after);
        return;
    }
    EXPECT_TRUE(temporaries(after).empty()) << differences(before, after);
    const std::string library = "board/" + kLibraryFile;
    // Some cases put something else in the library's place, so its key is looked for before at(),
    // which throws on a missing one.
    if (before.count(library)) {
        EXPECT_TRUE(after.count(library) && before.at(library) == after.at(library))
            << "the library changed";
    }
    // Counting leaves the old bulletins, which have no frames, so only a publishing run can be
    // held to this.
    if (c.arguments == kPublish) {
        // A bulletin that is a regular file must be a whole one.
        for (const auto& [name, head, foot] :
             {std::tuple(kPlainFile, frames().plainHead, frames().plainFoot),
              std::tuple(kAnsiFile, frames().ansiHead, frames().ansiFoot)}) {
            struct stat st {};
            // stat follows links, so a bulletin reached through a link is examined at its target,
            // while a link to /dev/null leads to a character device and is passed over.
            if (stat((board.dir() / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                EXPECT_TRUE(framed(board.read(name), head, foot)) << name << " is not whole";
            }
        }
    }
}

void checkAll(const std::vector<Case>& cases) {
    parallelFor(cases.size(), [&](std::size_t i) { check(cases[i]); });
}

// Makes unprintable contents fit for a case name: "2\r\n" becomes 320d0a. No more than 48 bytes
// are shown, with the full size after them, as some contents would swamp the message.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (char c : bytes.substr(0, 48)) {
        // Where char is signed, a byte such as 0xb3 would be negative and index before the table.
        // As unsigned it gives 11 and 3, so "b3".
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    if (bytes.size() > 48) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// Without an alphabet every byte value can come up. With one, a character repeated in it is drawn
// more often, which is how the callers set weights. Size 0 gives an empty string.
std::string randomBytes(Random& random, std::size_t size, std::string_view alphabet = {}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = alphabet.empty() ? static_cast<char>(random.next() & 0xff)
                             : alphabet[random.below(alphabet.size())];
    }
    return bytes;
}

TEST(HostileFiles, CounterFilesOfAnyContent) {
    // Publishing and counting have separate codes because they can differ on the same bytes: a
    // huge exponent in the second number must give 6 when publishing, while the status of counting
    // is left open.
    struct Counter {
        std::string name;
        std::string bytes;
        std::optional<int> publishCode;
        std::optional<int> countCode;
    };
    // Contents with a NUL need the s suffix, since a plain literal would end at the first one. The
    // literals with an end mark are split because a hex escape takes every hex digit after it:
    // "\x1a2" would be read as one escape.
    std::vector<Counter> counters = {
        {"empty", "", 62, 62},
        {"blanks only", "      ", 62, 62},
        {"blank lines", "  \r\n \r\n", std::nullopt, std::nullopt},
        {"NULs", "\0\0\0\0"s, 62, std::nullopt},
        {"end mark first",
         "\x1a"
         "2\r\n3\r\n",
         62, 62},
        {"end mark after the first number", "2\x1a\r\n3\r\n", 62, std::nullopt},
        {"huge exponent", "1E99999\r\n3\r\n", 6, 6},
        {"huge negative exponent", "-1D99999\r\n3\r\n", 6, 6},
        {"huge exponent in the count", "2\r\n1e99999\r\n", 6, std::nullopt},
        {"beyond a single", "3.5E38\r\n3\r\n", 6, 6},
        {"tiny", "1E-99999\r\n3\r\n", std::nullopt, std::nullopt},
        {"negative", "-5\r\n3\r\n", std::nullopt, std::nullopt},
        {"negative count", "2\r\n-3\r\n", std::nullopt, std::nullopt},
        {"fractions", "2.75\r\n2.5\r\n", std::nullopt, std::nullopt},
        {"far beyond the library", "1E30\r\n1E30\r\n", std::nullopt, std::nullopt},
        {"largest single", "3.4E38\r\n3.4E38\r\n", std::nullopt, std::nullopt},
        {"words", "abc\r\ndef\r\n", std::nullopt, std::nullopt},
        {"signs and points", "+-.\r\n-.+\r\n", std::nullopt, std::nullopt},
        {"bare exponents", "E5\r\nD7\r\n", std::nullopt, std::nullopt},
        {"commas", "1,2,3,4", std::nullopt, std::nullopt},
        {"LF only", "2\n3\n", std::nullopt, std::nullopt},
        {"CR only", "2\r3\r", std::nullopt, std::nullopt},
        {"high bytes", "\xff\xfe\x80\r\n\xb3\r\n", std::nullopt, std::nullopt},
        {"digits on and on", std::string(100000, '9') + "\r\n3\r\n", 6, 6},
        {"a one and zeros", "1" + std::string(200000, '0') + "\r\n3\r\n", 6, 6},
        {"zeros and a one", "0." + std::string(200000, '0') + "1\r\n3\r\n", std::nullopt,
         std::nullopt},
        {"a long exponent", "1E" + std::string(50000, '0') + "1\r\n3\r\n", std::nullopt,
         std::nullopt},
        {"blanks then numbers", std::string(100000, ' ') + "2\r\n3\r\n", std::nullopt,
         std::nullopt},
        {"a line of text", std::string(70000, 'x') + "\r\n3\r\n", std::nullopt, std::nullopt},
    };
    // The fixed seed draws the same contents each time, so a failing case can be met again under
    // the same name.
    Random random(2024);
    for (int i = 0; i < 40; ++i) {
        // Every fourth content, 10 of the 40, is up to 63 bytes of any value. The other 30 are up
        // to 39 characters taken from those of numbers and line ends, which get further into the
        // parsing than plain noise.
        std::string bytes =
            i % 4 == 0 ? randomBytes(random, random.below(64))
                       : randomBytes(random, random.below(40), "0123456789+-.eEdD ,\r\n\t\0\x1a"sv);
        counters.push_back({"random " + hex(bytes), bytes, std::nullopt, std::nullopt});
    }

    std::vector<Case> cases;
    for (const Counter& counter : counters) {
        // Each content is run both ways over a good library, so that a failure can only come from
        // the counter file.
        for (const auto& [arguments, code] :
             {std::pair(kPublish, counter.publishCode), std::pair(kCount, counter.countCode)}) {
            cases.push_back({"counter file: " + counter.name + " " + arguments[0],
                             files(kThreeQuotes, counter.bytes), arguments, code});
        }
    }
    checkAll(cases);
}

TEST(HostileFiles, LibrariesOfAnyContent) {
    // The status where it is beyond doubt: publishing quote 1, counting, or
    // every run at all.
    struct Library {
        // The code publishFirst holds only with the counter at quote 1, and count holds for /Q
        // with any counter. When everyRun is set, publishFirst holds for all of the library's
        // runs.
        std::string name;
        std::string bytes;
        std::optional<int> publishFirst;
        std::optional<int> count;
        bool everyRun = false;
    };
    // The longest line that must be accepted. One more character, the 32767th, must give 5; a LF
    // without a CR before it counts as such a character, while the NULs in the table's case do
    // not. An overlong line after quote 1 fails counting with 5 but not the publishing of quote 1.
    const std::string longest(32766, 'x');
    std::vector<Library> libraries = {
        {"empty", "", 62, 0},
        {"end mark only", "\x1a", 62, 0},
        {"a line too long first", longest + "x\r\n^\r\nB\r\n^\r\n", 5, 5, true},
        {"a line too long later", "A\r\n^\r\nB\r\n^\r\n" + longest + "y\r\n^\r\n", 0, 5},
        {"a line too long without a line end", "A\r\n^\r\n" + longest + "yz", 0, 5},
        {"a LF makes a line too long", longest + "\n\r\n^\r\n", 5, 5, true},
        {"the longest line", longest + "\r\n^\r\n" + longest + "\r\n^\r\n", 0, 0},
        {"the longest line and NULs", longest + "\0\0\0\r\n^\r\n"s, 0, 0},
        {"end mark in a line",
         "A1\r\nA\x1a"
         "2\r\n^\r\nB1\r\n^\r\n",
         62, 0},
        {"end mark after a CR", "A1\r\x1a\n^\r\nB1\r\n^\r\n", 62, 0},
        {"end mark in the separator", "A1\r\n^\x1a\r\nB1\r\n^\r\n", 0, 0},
        {"end mark after the last separator", kThreeQuotes + "\x1a" + kThreeQuotes, 0, 0},
        {"LF only", "A1\nA2\n^\nB1\n^\nC1\n^\n", 62, 0},
        {"LF only, long", std::string(40000, '\n'), 5, 5, true},
        {"CR only", "A1\rA2\r^\rB1\r^\rC1\r^\r", 0, 0},
        {"LF CR", "A1\n\rA2\n\r^\n\rB1\n\r^\n\r", 62, 0},
        {"no separator", "A1\r\nA2\r\nB1\r\n", 62, 0},
        {"separators only", "^\r\n^\r\n^\r\n^\r\n", 0, 0},
        {"separator look-alikes", "^ \r\n ^\r\n^^\r\n^\0\r\n^\r\n"s, 0, 0},
        {"NULs", std::string(5000, '\0') + "\r\n^\r\n", 0, 0},
        {"control bytes", "\x1b[2J\x07\x08\x7f\r\n\xff\xfe\r\n^\r\n", 0, 0},
    };
    Random random(77);
    for (int i = 0; i < 6; ++i) {
        libraries.push_back({"random bytes " + std::to_string(i),
                             randomBytes(random, 1 + random.below(65536)), std::nullopt,
                             std::nullopt});
    }
    // The alphabet has 13 characters, four of them separators and three CRs, so that separators,
    // line ends and broken pairs of them come up often.
    for (int i = 0; i < 6; ++i) {
        libraries.push_back(
            {"random lines " + std::to_string(i),
             randomBytes(random, 1 + random.below(20000), "^^^^\r\r\r\nab \0\x1a"sv), std::nullopt,
             std::nullopt});
    }
    // Whole libraries with bytes overwritten and their end cut off.
    std::string whole;
    for (int q = 0; q < 200; ++q) whole += "Quote " + std::to_string(q) + "\r\nline two\r\n^\r\n";
    // The last quote takes 24 bytes, so a cut of 0 to 39 bytes can end anywhere in it or reach 15
    // bytes into the one before. Up to 12 bytes then change, fewer if a place is drawn twice.
    for (int i = 0; i < 8; ++i) {
        std::string corrupted = whole.substr(0, whole.size() - random.below(40));
        for (int k = 0; k < 12; ++k) {
            corrupted[random.below(corrupted.size())] = static_cast<char>(random.next() & 0xff);
        }
        libraries.push_back(
            {"corrupted " + std::to_string(i), corrupted, std::nullopt, std::nullopt});
    }

    std::vector<Case> cases;
    // Eight runs for each library, four counters both ways. Quote 1 has a known status, 150 lies
    // well inside the library of 200 quotes, and 9999 is far past its end.
    for (const Library& library : libraries) {
        const std::string first = "1\r\n3\r\n";
        for (const std::string& counter :
             {first, "2\r\n3\r\n"s, "150\r\n200\r\n"s, "9999\r\n9999\r\n"s}) {
            for (const std::vector<std::string>& arguments : {kPublish, kCount}) {
                // For the line too long later, /Q expects 5 with all four counters, /N expects 0
                // with the first counter, and /N with the other three leaves the status open.
                std::optional<int> code = arguments == kCount ? library.count
                                          : counter == first  ? library.publishFirst
                                                              : std::nullopt;
                if (library.everyRun) code = library.publishFirst;
                cases.push_back(
                    {"library: " + library.name + ", counter " + hex(counter) + " " + arguments[0],
                     files(library.bytes, counter), arguments, code});
            }
        }
    }
    checkAll(cases);
}

// A board whose file `name` is replaced by what `replace` makes of it.
std::function<void(const Board&)> with(const std::string& name,
                                       std::function<void(const Board&)> replace) {
    // The order matters: a good board first, so that the replacement is the one thing wrong with
    // it, then the removal, because a link, directory or FIFO cannot be made under a name in use.
    return [name, replace](const Board& board) {
        files(kThreeQuotes, "2\r\n3\r\n")(board);
        fs::remove(board.dir() / name);
        replace(board);
    };
}

TEST(HostileFiles, OtherThingsInTheFilesPlaces) {
    std::vector<Case> cases;
    for (const std::string& name : {kLibraryFile, kCounterFile, kPlainFile, kAnsiFile}) {
        // The counter file is written too, but it is read first, so a name that leads nowhere
        // gives it an input's code.
        const bool input = name == kLibraryFile || name == kCounterFile;
        // Adds the same replacement for both kinds of run. Counting does not need the bulletins,
        // so whatever stands in their place its code is 0. The replacements capture name by value,
        // as they are called after this loop has ended.
        auto add = [&](const std::string& what, std::function<void(const Board&)> replace,
                       std::optional<int> code, std::optional<int> countCode) {
            cases.push_back({name + " " + what + " /N", with(name, replace), kPublish, code});
            cases.push_back({name + " " + what + " /Q", with(name, replace), kCount, countCode});
        };
        // Gives the conditional expressions below a common type: std::nullopt and an int have
        // none.
        const std::optional<int> none;
        add(
            "is a directory",
            [name](const Board& board) { fs::create_directory(board.dir() / name); }, 75,
            input ? 75 : 0);
        add(
            "is a link to itself", [name](const Board& board) { board.symlink(name, name); },
            input ? 53 : 76, input ? 53 : 0);
        add(
            "is a loop of two links",
            [name](const Board& board) {
                board.symlink(name, "loop");
                board.symlink("loop", name);
            },
            input ? 53 : 76, input ? 53 : 0);
        add(
            "is a link to nothing",
            [name](const Board& board) { board.symlink(name, "../outside/new"); }, input ? 53 : 0,
            input ? 53 : 0);
        // The replacement has valid content, so that only its permissions can make the run fail.
        const std::string content = name == kLibraryFile   ? kThreeQuotes
                                    : name == kCounterFile ? "2\r\n3\r\n"
                                                           : "old\r\n";
        // Without any write permission a file is read-only, for root too.
        add(
            "has no write permission",
            [name, content](const Board& board) {
                board.write(name, content);
                // Set after the writing, which an ordinary user could not do on a file already
                // read-only.
                board.chmod(name, fs::perms(0444));
            },
            name == kLibraryFile ? 0 : 75, name == kCounterFile ? 75 : 0);
        // Root may still read it.
        add(
            "has no permission at all",
            [name, content](const Board& board) {
                board.write(name, content);
                board.chmod(name, fs::perms::none);
            },
            name == kLibraryFile ? none : 75,
            name == kCounterFile   ? 75
            : name == kLibraryFile ? none
                                   : 0);
        // For the bulletins alone, as a device is tried here only as a place to write to.
        if (!input) {
            add(
                "is a link to /dev/null",
                [name](const Board& board) { board.symlink(name, "/dev/null"); }, 0, 0);
            // Any other device is refused before anything is written.
            add(
                "is a link to /dev/full",
                [name](const Board& board) { board.symlink(name, "/dev/full"); }, 75, 0);
        }
    }
    checkAll(cases);
}

// A FIFO without anyone at its other end: opening it waits for one, which a
// run from cron must not do.
TEST(HostileFiles, AFifoInAFilesPlaceDoesNotHangTheRun) {
    // Success and failure are both accepted here. What is tested is the deadline of five seconds,
    // after which check reports a run that did not end.
    std::vector<Case> cases;
    for (const std::string& name : {kLibraryFile, kCounterFile, kPlainFile, kAnsiFile}) {
        for (const std::vector<std::string>& arguments : {kPublish, kCount}) {
            cases.push_back({name + " is a FIFO " + arguments[0],
                             with(name,
                                  [name](const Board& board) {
                                      // ASSERT_EQ returns from the function it stands in, here the
                                      // lambda, which therefore has to return void.
                                      ASSERT_EQ(0, mkfifo((board.dir() / name).c_str(), 0644));
                                  }),
                             arguments, std::nullopt, kFifoDeadline});
        }
    }
    checkAll(cases);
}

// An output that is an input under another name would put a bulletin or a
// counter in place of the library or the counter file: the run fails before
// anything is written, whichever way the name leads there.
TEST(HostileFiles, AnOutputThatIsAnInputFailsTheRun) {
    std::vector<Case> cases;
    for (const std::string& output : {kPlainFile, kAnsiFile, kCounterFile}) {
        for (const std::string& input : {kLibraryFile, kCounterFile}) {
            // The counter file is in both lists, and a file cannot be a link to itself here. Five
            // pairs remain.
            if (output == input) continue;
            // Counting writes the counter file alone.
            using Runs = std::vector<std::vector<std::string>>;
            const Runs runs = output == kCounterFile ? Runs{kPublish, kCount} : Runs{kPublish};
            for (const std::vector<std::string>& arguments : runs) {
                const std::string run = " " + arguments[0];
                // The target is a bare name, which a link resolves in its own directory, so it
                // leads to the input beside it.
                cases.push_back(
                    {output + " is a link to " + input + run,
                     with(output,
                          [output, input](const Board& board) { board.symlink(output, input); }),
                     arguments, 75});
                cases.push_back({output + " is a second name of " + input + run,
                                 with(output,
                                      [output, input](const Board& board) {
                                          // The existing file comes first and the new name second.
                                          // A hard link leaves nothing in the path to follow: the
                                          // two names are seen to be one file only by comparing
                                          // the files themselves.
                                          fs::create_hard_link(board.dir() / input,
                                                               board.dir() / output);
                                      }),
                                 arguments, 75});
            }
        }
    }
    checkAll(cases);
}

}  // namespace
}  // namespace ry::systest
