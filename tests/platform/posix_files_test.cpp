// The file layer on the real file system, in a scratch directory.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/run_error.h"
#include "board/board.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/error_of.h"

namespace ry {
namespace {

namespace fs = std::filesystem;
using test::errorOf;

// Each test gets a fresh directory that is also the working directory, so tests can use bare
// names. Setup and checks go through the standard library (put, get, entries, modeOf), while the
// layer under test is reached through files_ (readAll, replace, write); a fault in that layer
// therefore cannot hide itself.
class PosixFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the six X's, so this has to be a writable array.
        // Assigning the result to dir_ copies the path before the array goes out of scope.
        char pattern[] = "/tmp/ry-files-XXXXXX";
        dir_ = mkdtemp(pattern);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        files_ = makeSystemFileSystem();
    }
    void TearDown() override {
        // The working directory belongs to the whole process. Without going back first, the next
        // test would start in a deleted directory and its own current_path() would fail.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    static void put(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    // A missing file reads as an empty string, just like an empty one, so a test that must tell
    // them apart checks entries() as well.
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string readAll(const std::string& name) {
        auto in = files_->openInput(name);
        std::string content;
        // Seven bytes is shorter than the contents of most interest: the 8 bytes of "one\r\n^\r\n"
        // take at least two reads, so the loop also checks that the input carries on where it
        // stopped. A read of 0 bytes ends it.
        char buf[7];
        while (std::size_t n = in->read(buf, sizeof buf)) content.append(buf, n);
        return content;
    }
    // The full cycle of a successful replacement: stage, write, complete, commit. The board is
    // destroyed on return, so whatever a test sees afterwards has also outlived the board's
    // cleanup.
    void replace(const std::string& name, const std::string& content) {
        BoardTransaction board(*files_);
        write(board, name, content);
        board.commit();
    }
    // Stops short of the commit, so that a test can stage several files on one board. The output
    // is returned so that its temporary name can be looked up with place().
    static OutputFile& write(BoardTransaction& board, const std::string& name,
                             const std::string& content) {
        OutputFile& out = board.stage(name);
        out.write(content.data(), content.size());
        board.complete(out);
        return out;
    }
    // A directory is listed in no fixed order, hence the sort. It goes by byte value: names with a
    // leading dot come first, then capitals, then small letters. Dot names are included, so a
    // forgotten temporary file makes a comparison fail.
    static std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // stat follows links, so for a link this is the mode of the file it leads to. The mask drops
    // the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
    static mode_t modeOf(const std::string& name) {
        struct stat st;
        stat(name.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_, previous_;
    std::unique_ptr<FileSystem> files_;
};

TEST_F(PosixFiles, NamesAreFoundIgnoringCaseExactCapitalsFirst) {
    put("ry-quote.lib", "lower");
    EXPECT_EQ(readAll("RY-QUOTE.LIB"), "lower");
    // From here two entries differ only in case, which needs a file system that tells them apart.
    // The same request that found the small-letter file a moment ago must now prefer the exact
    // capitals.
    put("RY-QUOTE.LIB", "upper");
    EXPECT_EQ(readAll("RY-QUOTE.LIB"), "upper");

    put("ry-quote.cfg", "1");
    replace("RY-QUOTE.CFG", "2");  // an existing entry is replaced under its own name
    replace("QUOTE.ASC", "new");   // a new file gets the name in capitals
    EXPECT_EQ(entries(), (std::vector<std::string>{"QUOTE.ASC", "RY-QUOTE.LIB", "ry-quote.cfg",
                                                   "ry-quote.lib"}));
    EXPECT_EQ(get("ry-quote.cfg"), "2");
}

TEST_F(PosixFiles, OpeningFailuresCarryTheirCodes) {
    fs::create_directory("QUOTE.ASC");
    put("RO.CFG", "x");
    // Putting a new file in place of an old one takes write permission on the directory, not on
    // the old file. The refusal expected below therefore has to come from looking at the file's
    // own mode.
    chmod("RO.CFG", 0444);
    EXPECT_EQ(errorOf([&] { files_->openInput("MISSING"); }), 53);
    EXPECT_EQ(errorOf([&] { files_->openInput("QUOTE.ASC"); }), 75);
    EXPECT_EQ(errorOf([&] { files_->openOutput("QUOTE.ASC"); }), 75);
    EXPECT_EQ(errorOf([&] { files_->openOutput("RO.CFG"); }), 75);
    EXPECT_EQ(get("RO.CFG"), "x");
}

TEST_F(PosixFiles, ErrorsNameTheFileTheActionAndTheCause) {
    fs::create_directory("QUOTE.ASC");
    put("RO.CFG", "x");
    chmod("RO.CFG", 0444);
    // The link dangles because its directory does not exist either. Opening it as an input fails
    // on the file (53); as an output it fails earlier, on making the temporary file next to the
    // link's target (76).
    fs::create_symlink("nowhere/ansi.txt", "QUOTE.ANS");
    // Asked from the system rather than taken from dir_, since the two can be spelled differently
    // when /tmp is itself a link, and the expected message holds the full path.
    const std::string here = fs::current_path().string();
    const struct {
        std::function<void()> operation;
        int code;
        std::string file, target, action, cause;
    } cases[] = {
        {[&] { files_->openInput("MISSING"); }, 53, "MISSING", "", "cannot open",
         "No such file or directory"},
        // A directory is worded alike in place of an input and an output.
        {[&] { files_->openInput("QUOTE.ASC"); }, 75, "QUOTE.ASC", "", "cannot open",
         "it is a directory"},
        {[&] { files_->openOutput("QUOTE.ASC"); }, 75, "QUOTE.ASC", "", "cannot replace",
         "it is a directory"},
        {[&] { files_->openOutput("RO.CFG"); }, 75, "RO.CFG", "", "cannot replace",
         "it is read-only"},
        // A link that leads nowhere names where it leads.
        {[&] { files_->openInput("QUOTE.ANS"); }, 53, "QUOTE.ANS", "nowhere/ansi.txt",
         "cannot open", "No such file or directory"},
        {[&] { files_->openOutput("QUOTE.ANS"); }, 76, "QUOTE.ANS", "nowhere/ansi.txt",
         "cannot write a temporary file in " + here + "/nowhere", "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            c.operation();
            ADD_FAILURE() << c.file << " did not fail";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), c.code) << c.file;
            EXPECT_EQ(e.file(), c.file);
            EXPECT_EQ(e.target(), c.target) << c.file;
            EXPECT_EQ(e.action(), c.action) << c.file;
            EXPECT_EQ(e.cause(), c.cause) << c.file;
        }
    }
}

TEST_F(PosixFiles, AnInputChangedBeforeTheCommitFailsIt) {
    put("RY-QUOTE.LIB", "one\r\n^\r\n");
    put("RY-QUOTE.CFG", "1\r\n1\r\n");
    // Reading through files_ is what makes a file an input of the run; put() alone goes past it.
    // Both files are read, so the error below must pick out the one that changed.
    readAll("RY-QUOTE.CFG");
    readAll("RY-QUOTE.LIB");
    BoardTransaction board(*files_);
    board.commit();  // nothing changed
    // Appending takes the file from 8 to 16 bytes, so the change shows in the size even if the
    // clock of the file system is too coarse to give a new time stamp.
    std::ofstream("RY-QUOTE.LIB", std::ios::binary | std::ios::app) << "two\r\n^\r\n";
    try {
        board.commit();
        ADD_FAILURE() << "the change went unnoticed";
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), 57);
        EXPECT_EQ(e.file(), "RY-QUOTE.LIB");
        EXPECT_EQ(e.hint(), Hint::LibraryChanged);
    }
}

TEST_F(PosixFiles, AReplacementNotCompletedLeavesNoTrace) {
    put("QUOTE.ANS", "old");
    {
        BoardTransaction board(*files_);
        // Neither complete() nor commit() follows, so leaving the scope is the only thing that can
        // clear away the temporary file.
        OutputFile& out = board.stage("QUOTE.ANS");
        out.write("new", 3);
        EXPECT_EQ(entries().size(), 2u);  // the target and its temporary file
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"QUOTE.ANS"});
    EXPECT_EQ(get("QUOTE.ANS"), "old");
}

TEST_F(PosixFiles, AReplacementCanBeTakenBack) {
    put("QUOTE.ASC", "old");
    {
        // The third cannot be put in place (its temporary is gone): the
        // first two, one new and one replaced, are taken back.
        BoardTransaction board(*files_);
        write(board, "QUOTE.ANS", "new");
        write(board, "QUOTE.ASC", "new");
        // The output is already complete when its temporary is deleted, so the failure falls in
        // the commit itself, after the swaps of the two files staged before it.
        fs::remove(write(board, "BROKEN", "new").place().temporary);
        EXPECT_EQ(errorOf([&] { board.commit(); }), 76);
    }
    // Taking back means two different things here: QUOTE.ANS did not exist before and must vanish,
    // while QUOTE.ASC must get its old content again. No temporary file may remain from either.
    EXPECT_EQ(entries(), std::vector<std::string>{"QUOTE.ASC"});
    EXPECT_EQ(get("QUOTE.ASC"), "old");

    replace("QUOTE.ASC", "kept");  // without a restore the new content stays
    EXPECT_EQ(entries(), std::vector<std::string>{"QUOTE.ASC"});
    EXPECT_EQ(get("QUOTE.ASC"), "kept");
}

TEST_F(PosixFiles, TheNextLockTakesBackACommitKilledAfterItsFirstSwap) {
    // As a run leaves the board killed between its two swaps: the plain
    // bulletin swapped with its temporary, the ANSI one not yet.
    put("QUOTE.ASC", "new plain");
    // A swap exchanges the two names, so after it the temporary name holds the old content. For
    // QUOTE.ANS, not swapped yet, the temporary still holds the new one.
    put(".QUOTE.ASC.ry-fg20.a1b2c3", "old plain");
    put("QUOTE.ANS", "old ANSI");
    put(".QUOTE.ANS.ry-fg20.d4e5f6", "new ANSI");
    // Can only be asked once the files exist, so the record is put together after all four have
    // been written.
    const auto inode = [](const std::string& name) {
        struct stat st;
        stat(name.c_str(), &st);
        return static_cast<std::uint64_t>(st.st_ino);
    };
    // Both entries carry the inode of the new content: for the plain bulletin that is now under
    // the target's name, for the ANSI one still under the temporary's. Where that inode lies shows
    // which swaps had been made.
    put(kCommitRecord,
        formatRecord({{inode("QUOTE.ASC"), true, ".QUOTE.ASC.ry-fg20.a1b2c3", "QUOTE.ASC"},
                      {inode(".QUOTE.ANS.ry-fg20.d4e5f6"), true, ".QUOTE.ANS.ry-fg20.d4e5f6",
                       "QUOTE.ANS"}}));
    BoardTransaction(*files_).lock("RY-QUOTE.LIB", {"QUOTE.ASC", "QUOTE.ANS"},
                                   std::chrono::milliseconds(0));
    // The record and both temporary names must be gone as well. The board is a temporary object
    // destroyed right after lock(), with nothing staged or committed, so the recovery is the work
    // of the lock alone.
    EXPECT_EQ(entries(), (std::vector<std::string>{"QUOTE.ANS", "QUOTE.ASC"}));
    EXPECT_EQ(get("QUOTE.ASC"), "old plain");
    EXPECT_EQ(get("QUOTE.ANS"), "old ANSI");
}

TEST_F(PosixFiles, ReplacedFilesKeepTheirModeAndLinks) {
    put("QUOTE.ASC", "old");
    chmod("QUOTE.ASC", 0640);
    replace("QUOTE.ASC", "new");
    EXPECT_EQ(get("QUOTE.ASC"), "new");
    EXPECT_EQ(modeOf("QUOTE.ASC"), 0640u);

    fs::create_directory("real");
    put("real/bulletin", "old");
    // The replacement has to happen at the link's target. Swapping at the link's own name would
    // turn QUOTE.ANS into a plain file and leave real/bulletin with its old content.
    fs::create_symlink("real/bulletin", "QUOTE.ANS");
    replace("QUOTE.ANS", "through the link");
    EXPECT_TRUE(fs::is_symlink("QUOTE.ANS"));
    EXPECT_EQ(get("real/bulletin"), "through the link");

    // Fixes the mask so that the result does not depend on who runs the test: 0666 without 022 is
    // 0644. The mask belongs to the process and is put back at once.
    const mode_t mask = umask(022);
    replace("NEW.TXT", "x");
    umask(mask);
    // A new file gets what a plain create would give, not a private mode.
    EXPECT_EQ(modeOf("NEW.TXT"), 0644u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.TXT", "QUOTE.ANS", "QUOTE.ASC", "real"}));
}

// A guarded read of one byte of every 512 of a mapped file.
struct PageSum {
    const char* bytes;
    std::size_t count;
    unsigned sum;
};

// A step of 512 reads a page of 4096 bytes eight times, wherever in the page the window starts.
// The sum is kept in the job so that the caller can check that the reads took place.
void sumPages(PageSum& job) {
    for (std::size_t i = 0; i < job.count; i += 512)
        job.sum += static_cast<unsigned char>(job.bytes[i]);
}

TEST_F(PosixFiles, AMappedFileCutShorterFailsItsReadsWithoutASignal) {
    std::string content;
    while (content.size() < (3u << 20)) content += "some words of a quote\r\n^\r\n";
    // The text repeats 26 bytes until it reaches 3 MiB, which ends at 3145740 bytes. That leaves
    // about two thirds of the file to be lost in the cut to 1 MiB below.
    put("BIG.LIB", content);
    auto in = files_->openInput("BIG.LIB");
    auto mapped = in->map();
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->size(), content.size());
    const std::size_t from = 5;  // not at a page boundary
    const char* bytes = mapped->window(from, content.size() - from);
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(mapped->windowInMemory());  // just written
    EXPECT_EQ(std::string(bytes, 100), content.substr(from, 100));

    // Every page touched, on several threads at once.
    const auto readAllOf = [&](std::size_t count) {
        std::vector<int> codes(4, 0);
        std::vector<Hint> hints(4, Hint::None);
        // Gives each thread a slot of its own in codes and hints, so the threads write to
        // different elements and need no lock.
        std::atomic<std::size_t> next{0};
        runOnThreads(4, [&] {
            const std::size_t me = next++;
            PageSum job{bytes, count, 0};
            try {
                // A page that has gone raises SIGBUS in the thread that touches it; guarded()
                // turns that into a RunError in the same thread. It is caught there, so each of
                // the four threads reports its own result.
                guarded(*mapped, bytes, count, [&job] { sumPages(job); });
                EXPECT_GT(job.sum, 0u);
            } catch (const RunError& e) {
                codes[me] = e.code();
                hints[me] = e.hint();
            }
        });
        for (Hint hint : hints) EXPECT_EQ(hint, codes[0] ? Hint::LibraryChanged : Hint::None);
        return codes;
    };
    EXPECT_EQ(readAllOf(content.size() - from), std::vector<int>(4, 0));

    // 1 MiB is a multiple of the page size, so the pages beyond it are lost whole. A cut inside a
    // page would leave the rest of that page readable as zeros.
    ASSERT_EQ(truncate("BIG.LIB", 1 << 20), 0);
    EXPECT_EQ(readAllOf(content.size() - from), std::vector<int>(4, 57));
    // The window starts at byte 5, so a count of 1048576 - 5 ends exactly at the new end of the
    // file. The earlier failure must not spoil the mapping for reads that stay within it.
    EXPECT_EQ(readAllOf((1 << 20) - from), std::vector<int>(4, 0));  // what is left is there

    // Outside a guarded read the signal keeps its default action.
    EXPECT_EXIT(
        {
            volatile char c = bytes[content.size() - from - 1];
            (void)c;
        },
        testing::KilledBySignal(SIGBUS), "");

    // Reading the file goes on where the caller says.
    mapped->resumeAt(7);
    char buffer[4];
    // The input is still usable after being mapped, and takes up the position given to resumeAt:
    // bytes 7 to 10 of "some words of a quote" are "rds ".
    ASSERT_EQ(in->read(buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(std::string(buffer, 4), content.substr(7, 4));
}

// A window given up stays mapped until the next one is given up (or the run
// ends); a large one is then unmapped aside, in steps from its end. Windows
// of any length and at any offset leave no more than that one mapped.
TEST_F(PosixFiles, AMappedWindowOfAnyLengthIsUnmappedWhole) {
    const std::size_t big = std::size_t{130} << 20;  // past the size unmapped aside
    put("BIG.LIB", std::string(big + 4099, 'q'));
    // Counts the mappings of the file, not its pages: /proc/self/maps has one line for each
    // mapping, with the path at its end.
    const auto mappedPages = [&] {
        std::ifstream maps("/proc/self/maps");
        std::size_t lines = 0;
        for (std::string line; std::getline(maps, line);) {
            lines += line.find((dir_ / "BIG.LIB").string()) != std::string::npos;
        }
        return lines;
    };
    // The start of the file, an offset on a page boundary (64 pages of 4096 bytes) and one inside
    // a page. The 4099 extra bytes make the windows end inside a page too.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{262144}, std::uint64_t{7}}) {
        auto in = files_->openInput("BIG.LIB");
        {
            auto mapped = in->map();
            ASSERT_TRUE(mapped);
            ASSERT_NE(mapped->window(offset, static_cast<std::size_t>(mapped->size() - offset)),
                      nullptr);
            // The first pass has only its own window. Each later one also finds the window given
            // up by the pass before, which is not unmapped until this one is given up in turn.
            EXPECT_EQ(mappedPages(), offset == 0 ? 1u : 2u) << offset;  // with the one given up
        }
        // The unmapping thread is given a few seconds.
        for (int wait = 0; wait < 500 && mappedPages() > 1; ++wait) usleep(10000);
        EXPECT_EQ(mappedPages(), 1u) << "window at " << offset;
    }
}

TEST_F(PosixFiles, AnEmptyFileIsNotMapped) {
    // Linux refuses a mapping of length zero, so an empty file needs an answer of its own: a null
    // pointer and no error.
    put("EMPTY.LIB", "");
    EXPECT_EQ(files_->openInput("EMPTY.LIB")->map(), nullptr);
}

TEST_F(PosixFiles, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string output, how;  // how the output reaches an input
    };
    const std::vector<Case> cases = {
        {"QUOTE.ASC", "link"},
        {"QUOTE.ANS", "hard link"},
        {"RY-QUOTE.CFG", "link"},
        {"QUOTE.ASC", "link to a hard link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " as a " + c.how);
        // A file system object remembers what was read through it, so each case starts with a new
        // one that knows of no inputs yet.
        files_ = makeSystemFileSystem();
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        put("RY-QUOTE.LIB", "one\r\n^\r\n");
        if (c.how == "hard link") {
            fs::create_hard_link("RY-QUOTE.LIB", c.output);
        } else if (c.how == "link") {
            fs::create_symlink("RY-QUOTE.LIB", c.output);
        } else {
            // The link leads to SECOND, a name the run never read. Comparing paths would find no
            // clash; only the identity of the file shows that it is RY-QUOTE.LIB.
            fs::create_hard_link("RY-QUOTE.LIB", "SECOND");
            fs::create_symlink("SECOND", c.output);
        }
        const auto before = entries();
        // Must come before openOutput: the output is refused because the library has already been
        // read as an input.
        readAll("RY-QUOTE.LIB");
        try {
            files_->openOutput(c.output);
            ADD_FAILURE() << "the output was opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), 75);
            EXPECT_EQ(e.file(), c.output);
            EXPECT_EQ(e.action(), "cannot be replaced: it is RY-QUOTE.LIB, which the run reads");
        }
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(get("RY-QUOTE.LIB"), "one\r\n^\r\n");
    }
}

TEST_F(PosixFiles, TheCounterFileIsReadAndReplacedUnderItsOwnName) {
    put("RY-QUOTE.CFG", "1\r\n1\r\n");
    readAll("RY-QUOTE.CFG");
    // The counterpart of the refusals above: the output is an input here too, but under the very
    // name it was read by, and that is allowed.
    replace("RY-QUOTE.CFG", "2\r\n1\r\n");
    EXPECT_EQ(get("RY-QUOTE.CFG"), "2\r\n1\r\n");
}

TEST_F(PosixFiles, ALeftoverGoesOnlyWhenNoLivingOutputHoldsIt) {
    put("QUOTE.ASC", "old");
    auto output = files_->openOutput("QUOTE.ASC");
    const std::string temporary = output->place().temporary;
    // The old content under a second name, as a swap leaves it.
    fs::create_hard_link("QUOTE.ASC", ".QUOTE.ASC.ry-fg20.zzzzzz");
    put(".QUOTE.ASC.ry-fg20.killed", "a killed run's");
    fs::create_symlink("QUOTE.ASC", ".QUOTE.ASC.ry-fg20.linked");
    fs::create_directory(".QUOTE.ASC.ry-fg20.folder");

    // Another run's file system: a process of its own as far as locks go.
    auto other = makeSystemFileSystem();
    EXPECT_FALSE(other->removeLeftover(temporary));
    EXPECT_FALSE(other->removeLeftover(".QUOTE.ASC.ry-fg20.zzzzzz"));
    // The link and the directory are refused for what they are, not for a lock: they are still
    // there at the end, after the output has let go.
    EXPECT_FALSE(other->removeLeftover(".QUOTE.ASC.ry-fg20.linked"));
    EXPECT_FALSE(other->removeLeftover(".QUOTE.ASC.ry-fg20.folder"));
    EXPECT_TRUE(other->removeLeftover(".QUOTE.ASC.ry-fg20.killed"));
    // Nothing else changes between the two rounds, so the different answers for the same two names
    // come from the end of the output's hold.
    output.reset();
    EXPECT_TRUE(other->removeLeftover(temporary));
    EXPECT_TRUE(other->removeLeftover(".QUOTE.ASC.ry-fg20.zzzzzz"));
    EXPECT_EQ(entries(), (std::vector<std::string>{".QUOTE.ASC.ry-fg20.folder",
                                                   ".QUOTE.ASC.ry-fg20.linked", "QUOTE.ASC"}));
    EXPECT_EQ(get("QUOTE.ASC"), "old");
}


TEST_F(PosixFiles, LinksAreFollowedFromTheirOwnDirectoryUntilAPlainNameOrALoop) {
    // Each case in a directory of its own, its links laid as given.
    using Links = std::vector<std::pair<std::string, std::string>>;
    const struct {
        Links links;
        std::string reached;  // "" for a loop
    } cases[] = {
        {{}, "QUOTE.ASC"},
        {{{"QUOTE.ASC", "/srv/files/quote.asc"}}, "/srv/files/quote.asc"},
        {{{"QUOTE.ASC", "files/quote.asc"}}, "files/quote.asc"},
        // A relative link is read from the directory that holds it.
        {{{"QUOTE.ASC", "files/quote.asc"}, {"files/quote.asc", "../shared/quote.asc"}},
         "files/../shared/quote.asc"},
        // A link on the way is followed, and the path keeps its name.
        {{{"QUOTE.ASC", "via/quote.asc"}, {"via", "files"}, {"files/quote.asc", "other.asc"}},
         "via/other.asc"},
        {{{"QUOTE.ASC", "QUOTE.ANS"}, {"QUOTE.ANS", "QUOTE.ASC"}}, ""},
        {{{"QUOTE.ASC", "QUOTE.ASC"}}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path here = dir_ / std::to_string(++n);
        fs::create_directories(here / "files");
        fs::create_directories(here / "shared");
        fs::current_path(here);
        files_ = makeSystemFileSystem();
        // The first of each pair is where the link lies, the second the text it holds. The text is
        // stored as it stands, so links may be laid before what they lead to exists, and loops are
        // possible.
        for (const auto& [at, content] : c.links) fs::create_symlink(content, at);
        SCOPED_TRACE(std::to_string(n) + " with " + std::to_string(c.links.size()) + " links");
        if (c.reached.empty()) {
            // A loop has no target to write to, which gives 76; as an input it counts as a file
            // that is not there, 53.
            EXPECT_EQ(errorOf([&] { files_->targetOf("QUOTE.ASC"); }), 76);
            EXPECT_EQ(errorOf([&] { files_->openInput("QUOTE.ASC"); }), 53);
            continue;
        }
        if (c.reached.starts_with("/")) continue;  // nothing of the test's there
        EXPECT_EQ(files_->targetOf("QUOTE.ASC"), c.reached);
        replace("QUOTE.ASC", "through");
        // Read back by the expected path, which shows that the content arrived there and not
        // merely that targetOf() named it.
        EXPECT_EQ(get(c.reached), "through");
        EXPECT_TRUE(c.links.empty() || fs::is_symlink("QUOTE.ASC"));
    }
    fs::current_path(dir_);
}

TEST_F(PosixFiles, AnOutputThatIsNoRegularFileIsRefusedButTheNullDevice) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A short relative name, because sun_path holds little more than a hundred bytes. bind()
    // creates the entry in the working directory, and it stays after close(), so the last listing
    // still has it.
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string to, cause;
    } cases[] = {
        {"/dev/tty", "it is a device, not a regular file"},  // a terminal would obey the bytes
        {"../../dev/zero", "it is a device, not a regular file"},
        {"pipe", "it is a pipe, not a regular file"},
        {"socket", "it is a socket, not a regular file"},
    };
    for (const auto& c : cases) {
        fs::remove("QUOTE.ANS");
        fs::create_symlink(c.to, "QUOTE.ANS");
        files_ = makeSystemFileSystem();
        try {
            files_->openOutput("QUOTE.ANS");
            ADD_FAILURE() << c.to << " was opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), 75) << c.to;
            EXPECT_EQ(e.target(), c.to);
            EXPECT_EQ(e.action(), "cannot replace") << c.to;
            EXPECT_EQ(e.cause(), c.cause) << c.to;
        }
    }
    close(sock);
    fs::remove("QUOTE.ANS");
    fs::create_symlink("/dev/null", "QUOTE.ANS");
    files_ = makeSystemFileSystem();
    // The null device is written to directly: the link keeps its text, and the listing shows no
    // temporary file.
    replace("QUOTE.ANS", "switched off");
    EXPECT_EQ(fs::read_symlink("QUOTE.ANS"), "/dev/null");
    EXPECT_EQ(entries(), (std::vector<std::string>{"QUOTE.ANS", "pipe", "socket"}));
}

TEST_F(PosixFiles, TheRecordIsWrittenOnlyAsANewFile) {
    put("elsewhere", "kept");
    files_->writeFile("RECORD", "first");
    EXPECT_EQ(get("RECORD"), "first");
    EXPECT_EQ(modeOf("RECORD"), 0600u);
    // A name already there, a link above all, is never written through.
    EXPECT_NE(errorOf([&] { files_->writeFile("RECORD", "second"); }), 0);
    EXPECT_EQ(get("RECORD"), "first");
    fs::create_symlink("elsewhere", "LINKED");
    EXPECT_NE(errorOf([&] { files_->writeFile("LINKED", "record"); }), 0);
    EXPECT_EQ(get("elsewhere"), "kept");
    // Creating a file through a dangling link would normally make the file it points to. The check
    // for "missing" shows that the link was not followed.
    fs::create_symlink("missing", "DANGLING");
    EXPECT_NE(errorOf([&] { files_->writeFile("DANGLING", "record"); }), 0);
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(PosixFiles, AReplacedFileKeepsItsAccessList) {
    put("QUOTE.ASC", "old");
    chmod("QUOTE.ASC", 0640);
    // The extra entry for one user is what a plain copy of the mode would lose. Where it cannot be
    // set there is nothing to compare, and the test is skipped instead of failing.
    if (std::system("setfacl -m u:nobody:r QUOTE.ASC 2>/dev/null") != 0) {
        GTEST_SKIP() << "no access lists here (setfacl, or the file system)";
    }
    const auto accessList = [] {
        FILE* pipe = popen("getfacl --omit-header --numeric QUOTE.ASC 2>/dev/null", "r");
        std::string text;
        char buffer[256];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        if (pipe != nullptr) pclose(pipe);
        return text;
    };
    const std::string before = accessList();
    // Makes sure that the entry is really there and listed; otherwise two equal but empty texts
    // would pass the comparison below.
    ASSERT_NE(before.find("user:65534:r--"), std::string::npos) << before;
    replace("QUOTE.ASC", "new");
    EXPECT_EQ(get("QUOTE.ASC"), "new");
    EXPECT_EQ(accessList(), before);
    // With an access list the group bits of the mode show the list's mask. Group and added user
    // both have read only, so the mask is r-- and the mode stays 0640.
    EXPECT_EQ(modeOf("QUOTE.ASC"), 0640u);
}

}  // namespace
}  // namespace ry
