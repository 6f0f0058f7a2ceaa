// The board transaction over the in-memory file system: a run that fails
// at any file operation changes nothing, a run killed at any of them leaves
// a board the next run makes whole, and an old content that cannot be put
// back stays for that run - on every kind of file system.

#include "board/board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/run_error.h"
#include "support/fake_files.h"

namespace ry {
namespace {

using test::FakeFileSystem;
using test::FileOp;

// What a file system can do, which decides how an old content is kept and put back. The name only
// labels failures.
struct Kind {
    const char* name;
    bool canExchange;
    bool canLink;
    bool replacesInTwoSteps = false;
};
// Later tests take the first two by index, as the one that exchanges and the one that has links
// only, so their places matter.
const Kind kKinds[] = {{"exchange", true, true},
                       {"links only", false, true},
                       {"neither", false, false},
                       {"a replacement in two steps (Windows)", false, true, true}};

// The order counts: a run replaces the counter file third, which a test below relies on to make
// just that replacement fail.
const std::vector<std::string> kOutputs = {"QUOTE.ASC", "QUOTE.ANS", "RY-QUOTE.CFG"};

using Files = std::map<std::string, std::string>;

// QUOTE.ANS is missing on purpose, so a run has to create one output and replace two; undoing the
// new one means taking it away.
FakeFileSystem boardOf(const Kind& kind) {
    FakeFileSystem fs;
    fs.canExchange = kind.canExchange;
    fs.canLink = kind.canLink;
    fs.replacesInTwoSteps = kind.replacesInTwoSteps;
    fs.files = {{"QUOTE.ASC", "old plain"}, {"RY-QUOTE.CFG", "old counter"}, {"RY-QUOTE.LIB", "q"}};
    return fs;
}

// The library is listed unchanged so that the whole board can be compared with this map.
const Files kNew = {{"QUOTE.ASC", "new plain"},
                    {"QUOTE.ANS", "new ANSI"},
                    {"RY-QUOTE.CFG", "new counter"},
                    {"RY-QUOTE.LIB", "q"}};

// One run: takes the board, writes every output and commits them.
void run(FakeFileSystem& fs) {
    // When an error leaves this function, the transaction is destroyed before the caller's handler
    // runs, so the tests see the files as they are after its own cleaning up.
    BoardTransaction board(fs);
    board.lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
    for (const std::string& name : kOutputs) {
        OutputFile& out = board.stage(name);
        const std::string content = kNew.at(name);
        out.write(content.data(), content.size());
        board.complete(out);
    }
    board.commit();
}

TEST(BoardTransaction, PutsEveryOutputInPlaceAndLeavesNothingBeside) {
    for (const Kind& kind : kKinds) {
        FakeFileSystem fs = boardOf(kind);
        run(fs);
        // Comparing the whole map also catches a temporary or a commit record left behind, as each
        // would be one more key.
        EXPECT_EQ(fs.files, kNew) << kind.name;
        EXPECT_EQ(fs.lockWait, std::chrono::milliseconds(5));
        EXPECT_EQ(fs.lockedFor, kOutputs);
    }
}

TEST(BoardTransaction, AFailureAtAnyOperationChangesNoFile) {
    const FileOp ops[] = {
        FileOp::Lock,   FileOp::ReadRecord,      FileOp::List,        FileOp::OpenOutput,
        FileOp::Sync,   FileOp::BeginCommit,     FileOp::WriteRecord, FileOp::Replace,
        FileOp::Rename, FileOp::SyncDirectories, FileOp::Remove};
    for (const Kind& kind : kKinds) {
        // A run without failures tells how often each operation is called on this kind, which
        // bounds the loop below. An operation that the kind does not use has a count of 0 and is
        // passed over.
        FakeFileSystem clean = boardOf(kind);
        run(clean);
        for (FileOp op : ops) {
            for (int nth = 1; nth <= clean.calls(op); ++nth) {
                SCOPED_TRACE(std::string(kind.name) + ": operation " +
                             std::to_string(static_cast<int>(op)) + " #" + std::to_string(nth));
                FakeFileSystem fs = boardOf(kind);
                const Files before = fs.files;
                // The code is checked further down, so the injected error has to reach the caller
                // unchanged.
                fs.failAt(op, nth, 61);
                int code = 0;
                try {
                    run(fs);
                } catch (const RunError& error) {
                    code = error.code();
                }
                // Once the record is gone the run has succeeded, and an old
                // content that cannot be removed after it stays behind.
                if (code == 0) {
                    // Removing is the one operation that may fail without failing the run.
                    EXPECT_EQ(op, FileOp::Remove);
                    EXPECT_LE(fs.pendingOutputs(), 1);
                    // Names that begin with a dot are not the board's own files; without them the
                    // board must be wholly new.
                    std::erase_if(fs.files, [](const auto& file) { return file.first[0] == '.'; });
                    EXPECT_EQ(fs.files, kNew);
                    continue;
                }
                EXPECT_EQ(code, 61);
                // Where an old content is gone once the new one is in place,
                // the next run completes the commit instead.
                if (kind.canLink) {
                    // Left out only for the kind that can neither exchange nor link. For the
                    // others the failed run itself must have put everything back, with no file
                    // left beside.
                    EXPECT_EQ(fs.files, before);
                }
                // Stands for the next process: it gets the files and indexes as they were left,
                // but none of the planned failures.
                FakeFileSystem next = boardOf(kind);
                next.files = fs.files;
                next.indexes = fs.indexes;
                // Taking the lock is enough to recover the board; nothing is staged or committed
                // here. The temporary transaction ends with the statement.
                BoardTransaction(next).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
                // Both outcomes are whole boards. A mixture, such as a new bulletin beside the old
                // counter, matches neither, and so does any leftover file.
                EXPECT_TRUE(next.files == before || next.files == kNew)
                    << testing::PrintToString(next.files);
            }
        }
    }
}

TEST(BoardTransaction, ARunKilledAtAnyOperationIsMadeWholeByTheNext) {
    for (const Kind& kind : kKinds) {
        FakeFileSystem clean = boardOf(kind);
        run(clean);
        // Counts the calls of all operations together, so the run is cut off once at each step
        // that a full run takes.
        for (int nth = 1; nth <= clean.fileCalls(); ++nth) {
            SCOPED_TRACE(std::string(kind.name) + ": killed at call " + std::to_string(nth));
            FakeFileSystem killed = boardOf(kind);
            killed.dieAt(nth);
            try {
                run(killed);
            } catch (const RunError&) {
                // killed
            }
            // Shows that the planned death took place. Otherwise the checks below could pass on a
            // run that had simply finished.
            ASSERT_TRUE(killed.dead());

            FakeFileSystem next = boardOf(kind);
            next.files = killed.files;
            next.indexes = killed.indexes;
            BoardTransaction(next).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
            // The old board must come back, or the new one be completed, whichever step the run
            // died at.
            EXPECT_TRUE(next.files == boardOf(kind).files || next.files == kNew)
                << testing::PrintToString(next.files);
        }
    }
}

TEST(BoardTransaction, AnOldContentThatCannotBePutBackStaysForTheNextRun) {
    const struct {
        // A reference into kKinds, which outlives the table of cases.
        const Kind& kind;
        FileOp undo;  // the operation that takes the first replacement back
        const char* kept;
    } cases[] = {
        {kKinds[0], FileOp::Replace, ".QUOTE.ASC.ry-fg20.000001"},
        {kKinds[1], FileOp::Rename, ".QUOTE.ASC.ry-fg20.000001.old"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind.name);
        FakeFileSystem fs = boardOf(k.kind);
        // The counter file cannot be replaced, and the plain bulletin then
        // not be taken back: the first undo is the new bulletin's.
        fs.failAt(FileOp::Replace, 3, RunError(70, "", "", "Read-only file system"));
        // Replacements 1 to 3 are the outputs in their order, so where contents are exchanged the
        // 4th is the one that takes QUOTE.ASC back. With links the undoing goes by renames: the
        // 1st is for QUOTE.ANS, the 2nd for QUOTE.ASC.
        fs.failAt(k.undo, k.undo == FileOp::Replace ? 4 : 2, RunError(57, "", "", "I/O error"));
        try {
            run(fs);
            ADD_FAILURE() << "the run succeeded";
        } catch (const RunError& error) {
            // The caller gets the error of the failed undo, 57, and not the 70 that began it,
            // because the operator has to learn where the old content is.
            EXPECT_EQ(error.code(), 57);
            EXPECT_EQ(error.file(), "QUOTE.ASC");
            EXPECT_EQ(error.action(),
                      std::string("cannot put the old content back; it is kept as ") + k.kept);
        }
        EXPECT_EQ(fs.files.at(k.kept), "old plain");
        EXPECT_EQ(fs.files.at("QUOTE.ASC"), "new plain");

        FakeFileSystem next = boardOf(k.kind);
        next.files = fs.files;
        next.indexes = fs.indexes;
        BoardTransaction(next).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
        // With the file system working again, the next run finishes the undo. The kept copy must
        // be gone too, or the maps would differ.
        EXPECT_EQ(next.files, boardOf(k.kind).files);
    }
}

TEST(BoardTransaction, ARecordNoRunOfTheBoardWroteFailsTheLockAndChangesNothing) {
    using Facts = FileSystem::FileFacts;
    const std::string plain = ".QUOTE.ASC.ry-fg20.000007";
    const auto entry = [](std::string temporary, std::string target) {
        return RecordEntry{1, true, std::move(temporary), std::move(target)};
    };
    // One record that the lock must refuse, with the cause it has to report.
    struct Case {
        const char* name;
        std::vector<RecordEntry> entries;
        Facts facts;
        std::string cause;
    };
    // The first three have a proper entry and fail by the facts of the record file; the last three
    // have default facts and fail by what their entries name.
    const std::vector<Case> cases = {
        {"another user's",
         {entry(plain, "QUOTE.ASC")},
         {Facts::Kind::Regular, false, false, 0},
         "it belongs to another user than the run's"},
        {"writable by others",
         {entry(plain, "QUOTE.ASC")},
         {Facts::Kind::Regular, true, true, 0},
         "other users can write it"},
        {"a link",
         {entry(plain, "QUOTE.ASC")},
         {Facts::Kind::Link, true, false, 0},
         "it is a symbolic link"},
        {"naming the library",
         {entry(".RY-QUOTE.LIB.ry-fg20.000007", "RY-QUOTE.LIB")},
         {},
         "it names RY-QUOTE.LIB, which this run does not write"},
        {"naming a bulletin twice",
         {entry(plain, "QUOTE.ASC"), entry(plain, "QUOTE.ASC")},
         {},
         "it names QUOTE.ASC more than once"},
        {"with a temporary of another's naming",
         {entry("QUOTE.ANS", "QUOTE.ASC")},
         {},
         "its temporary QUOTE.ANS for QUOTE.ASC is not named as the program names its "
         "temporaries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fs = boardOf(kKinds[0]);
        fs.files[plain] = "what the record calls the old bulletin";
        // Its name follows the program's pattern and no run holds it, so it survives only if the
        // record is refused before the sweep starts.
        fs.files[".RY-QUOTE.CFG.ry-fg20.000008"] = "a leftover the sweep would remove";
        fs.files[kCommitRecord] = formatRecord(c.entries);
        fs.facts[kCommitRecord] = c.facts;
        // Taken after the record and both temporaries are in place, so the last check covers them
        // as well as the board.
        const Files before = fs.files;
        try {
            // Constructing the transaction and taking the lock must be enough to raise the error;
            // no output is staged.
            BoardTransaction(fs).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
            ADD_FAILURE() << "the record was obeyed";
        } catch (const RunError& error) {
            EXPECT_EQ(75, error.code());
            EXPECT_EQ(kCommitRecord, error.file());
            EXPECT_EQ(c.cause, error.cause());
            EXPECT_EQ(Hint::ForeignRecord, error.hint());
        }
        EXPECT_EQ(before, fs.files);
    }
}

TEST(BoardTransaction, TheSweepLeavesWhatAnotherRunHolds) {
    FakeFileSystem fs = boardOf(kKinds[0]);
    fs.files[".QUOTE.ASC.ry-fg20.000007"] = "a killed run's";
    fs.files[".QUOTE.ASC.ry-fg20.000008"] = "a living run's";
    fs.files[".QUOTE.ASC.ry-fg20.000008.old"] = "the old content a living run keeps";
    fs.files[".QUOTE.ASC.backup"] = "the operator's";
    // Only the living run's two files are held. The killed run's has a matching name and no
    // holder, so it goes; the operator's backup has no holder either and stays because its name
    // does not match.
    fs.held = {".QUOTE.ASC.ry-fg20.000008", ".QUOTE.ASC.ry-fg20.000008.old"};
    Files expected = fs.files;
    expected.erase(".QUOTE.ASC.ry-fg20.000007");
    BoardTransaction(fs).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
    EXPECT_EQ(expected, fs.files);
}

}  // namespace
}  // namespace ry
