// The board transaction over the in-memory file system: a run that fails
// at any file operation changes nothing, a run killed at any of them leaves
// a board the next run makes whole, and an old content that cannot be put
// back stays for that run - on every kind of file system.

#include "board/board.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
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

// One run: takes the board, writes every output (or those given) and
// commits them.
void run(FakeFileSystem& fs, const std::vector<std::string>& written = kOutputs) {
    BoardTransaction board(fs);
    board.lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
    for (const std::string& name : written) {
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
    // Every output, or the counter file alone (a plain replacement).
    for (const std::vector<std::string>& written :
         {kOutputs, std::vector<std::string>{"RY-QUOTE.CFG"}}) {
        for (const Kind& kind : kKinds) {
            FakeFileSystem clean = boardOf(kind);
            run(clean, written);
            Files renewed = kNew;
            if (written.size() == 1) {
                renewed = boardOf(kind).files;
                renewed["RY-QUOTE.CFG"] = kNew.at("RY-QUOTE.CFG");
            }
            // Where an old content is gone once the new one is in place (it
            // had no second name, or one file went over it by a rename), a
            // failure after that leaves the new one; with a record the next
            // run completes the commit.
            const bool keepsOld = kind.canLink && (written.size() > 1 || kind.canExchange);
            for (FileOp op : ops) {
                for (int nth = 1; nth <= clean.calls(op); ++nth) {
                    SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(written.size()) +
                                 " written: operation " + std::to_string(static_cast<int>(op)) +
                                 " #" + std::to_string(nth));
                    FakeFileSystem fs = boardOf(kind);
                    const Files before = fs.files;
                    fs.failAt(op, nth, 61);
                    int code = 0;
                    try {
                        run(fs, written);
                    } catch (const RunError& error) {
                        code = error.code();
                    }
                    // Once the record is gone the run has succeeded, and an
                    // old content that cannot be removed after it stays behind.
                    if (code == 0) {
                        EXPECT_EQ(op, FileOp::Remove);
                        EXPECT_LE(fs.pendingOutputs(), 1);
                        std::erase_if(fs.files,
                                      [](const auto& file) { return file.first[0] == '.'; });
                        EXPECT_EQ(fs.files, renewed);
                        continue;
                    }
                    EXPECT_EQ(code, 61);
                    if (keepsOld) {
                        EXPECT_EQ(fs.files, before);
                    }
                    FakeFileSystem next = boardOf(kind);
                    next.files = fs.files;
                    next.indexes = fs.indexes;
                    BoardTransaction(next).lock("RY-QUOTE.LIB", kOutputs,
                                                std::chrono::milliseconds(5));
                    EXPECT_TRUE(next.files == before || next.files == renewed)
                        << testing::PrintToString(next.files);
                }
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

// ---------------------------------------------------------------------------
// Power cuts: a run cut off at any of its calls, the disk holding whatever
// part of what was not synced a file system could keep; the next run must
// find the board all old or all new, and all new where the cut run ended.

struct Layout {
    const char* name;
    bool outside;  // the bulletins are links into another directory
};
const Layout kLayouts[] = {{"bulletins in the board", false},
                           {"bulletins linked into /srv/ext", true}};

Files inLayout(const Files& files, const Layout& layout) {
    Files placed;
    for (const auto& [name, content] : files) {
        placed[layout.outside && name.starts_with("QUOTE.") ? "/srv/ext/" + name : name] = content;
    }
    return placed;
}

FakeFileSystem boardOf(const Kind& kind, const Layout& layout) {
    FakeFileSystem fs = boardOf(kind);
    fs.files = inLayout(fs.files, layout);
    if (layout.outside) {
        fs.links = {{"QUOTE.ASC", "/srv/ext/QUOTE.ASC"}, {"QUOTE.ANS", "/srv/ext/QUOTE.ANS"}};
    }
    fs.settle();
    return fs;
}

enum class Cut { Publishing, Counting, Repair };
const Cut kCuts[] = {Cut::Publishing, Cut::Counting, Cut::Repair};
const char* nameOf(Cut cut) {
    switch (cut) {
        case Cut::Publishing:
            return "publishing";
        case Cut::Counting:
            return "counting (the counter file alone)";
        case Cut::Repair:
            return "the repair of a cut publishing run";
    }
    return "";
}

using Run = std::function<void(FakeFileSystem&)>;
void repairRun(FakeFileSystem& fs) {
    BoardTransaction(fs).lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
}

// Every board a power cut can leave while `run` works on `start` (cut off
// at each of its calls, or after its end), each once, with whether the run
// had ended. `skip` leaves that sync out of the run.
std::vector<std::pair<FakeFileSystem::Disk, bool>> cutBoards(const FakeFileSystem& start,
                                                             const Run& run, int skip = 0) {
    FakeFileSystem clean = start;
    run(clean);
    std::set<FakeFileSystem::Disk> seen;
    std::vector<std::pair<FakeFileSystem::Disk, bool>> boards;
    for (int nth = 1; nth <= clean.fileCalls() + 1; ++nth) {
        FakeFileSystem fs = start;
        fs.skipSync(skip);
        const bool ended = nth > clean.fileCalls();
        if (!ended) fs.dieAt(nth);
        try {
            run(fs);
        } catch (const RunError&) {
            // cut off
        }
        for (FakeFileSystem::Disk& disk : fs.cutStates()) {
            if (seen.insert(disk).second || ended) boards.emplace_back(std::move(disk), ended);
        }
    }
    return boards;
}

// What is wrong with `disk` once the next run has put it right: "" when it
// holds `old` or `renewed` (only `renewed` where the run had ended).
std::string problemAfterRepair(FakeFileSystem next, const FakeFileSystem::Disk& disk,
                               const Files& old, const Files& renewed, bool ended) {
    next.restore(disk);
    try {
        repairRun(next);
    } catch (const RunError& error) {
        return "the repair failed: " + error.cause();
    }
    if (next.files == renewed || (!ended && next.files == old)) return "";
    return std::string(ended ? "after the run ended: " : "") + testing::PrintToString(disk.files) +
           " became " + testing::PrintToString(next.files);
}

// The first boards a power cut leaves that the next run does not put right,
// a few at most.
std::vector<std::string> cutProblems(const Kind& kind, const Layout& layout, Cut cut,
                                     int skip = 0) {
    const FakeFileSystem start = boardOf(kind, layout);
    const Files old = start.files;
    Files renewed = inLayout(kNew, layout);
    if (cut == Cut::Counting) {
        renewed = old;
        renewed["RY-QUOTE.CFG"] = kNew.at("RY-QUOTE.CFG");
    }
    const Run publishing = [](FakeFileSystem& fs) { run(fs); };
    const Run counting = [](FakeFileSystem& fs) { run(fs, {"RY-QUOTE.CFG"}); };
    std::vector<std::string> problems;
    const auto check = [&](const FakeFileSystem::Disk& disk, bool ended) {
        std::string problem = problemAfterRepair(start, disk, old, renewed, ended);
        if (!problem.empty() && problems.size() < 3) problems.push_back(std::move(problem));
    };
    if (cut != Cut::Repair) {
        for (const auto& [disk, ended] :
             cutBoards(start, cut == Cut::Counting ? counting : publishing, skip)) {
            check(disk, ended);
        }
        return problems;
    }
    // The repair of every board a cut publishing run leaves, cut off itself.
    for (const auto& [crashed, ended] : cutBoards(start, publishing)) {
        FakeFileSystem repairing = start;
        repairing.restore(crashed);
        for (const auto& [disk, repaired] : cutBoards(repairing, repairRun, skip)) {
            check(disk, ended);
        }
    }
    return problems;
}

TEST(PowerCut, EveryCutOfEveryRunLeavesABoardTheNextRunMakesWhole) {
    for (const Kind& kind : kKinds) {
        for (const Layout& layout : kLayouts) {
            for (Cut cut : kCuts) {
                EXPECT_EQ(cutProblems(kind, layout, cut), std::vector<std::string>{})
                    << nameOf(cut) << ", " << kind.name << ", " << layout.name;
            }
        }
    }
}

// The syncs of `cut`'s run on a board of `kind` and `layout`; for the repair,
// that of a board whose run was killed after its first swap.
std::vector<std::string> syncsOf(Cut cut, const Kind& kind, const Layout& layout) {
    FakeFileSystem fs = boardOf(kind, layout);
    if (cut == Cut::Counting) {
        run(fs, {"RY-QUOTE.CFG"});
        return fs.syncs;
    }
    if (cut == Cut::Publishing) {
        run(fs);
        return fs.syncs;
    }
    try {
        BoardTransaction board(fs);
        board.setSwapHook([&](std::size_t) { fs.dieAt(fs.fileCalls() + 1); });
        board.lock("RY-QUOTE.LIB", kOutputs, std::chrono::milliseconds(5));
        for (const std::string& name : kOutputs) {
            OutputFile& out = board.stage(name);
            out.write(kNew.at(name).data(), kNew.at(name).size());
            board.complete(out);
        }
        board.commit();
    } catch (const RunError&) {
        // killed
    }
    FakeFileSystem next = boardOf(kind, layout);
    next.restore({fs.files, fs.indexes});
    repairRun(next);
    return next.syncs;
}

// Every sync a run makes is one that some power cut needs: left out, it
// lets a cut leave a board that the next run does not put right. A sync no
// cut needs is one to drop.
TEST(PowerCut, EverySyncIsOneSomeCutNeeds) {
    const std::string asc = "file QUOTE.ASC";
    const std::string ans = "file QUOTE.ANS";
    const std::string cfg = "file RY-QUOTE.CFG";
    const std::string record = std::string("file ") + kCommitRecord;
    const std::string board = "directory .";
    const std::string ext = "directory /srv/ext";
    const Kind& exchange = kKinds[0];
    const Kind& links = kKinds[1];
    const Kind& neither = kKinds[2];
    const Kind& windows = kKinds[3];
    const struct {
        Cut cut;
        const Kind& kind;
        const Layout& layout;
        std::vector<std::string> syncs;
        int spare = 0;  // a sync this kind needs not (Windows: one that does nothing)
    } rows[] = {
        {Cut::Publishing, exchange, kLayouts[0], {asc, ans, cfg, record, board, board, board}},
        {Cut::Publishing, exchange, kLayouts[1], {asc, ans, cfg, record, board, board, ext, board}},
        {Cut::Publishing, links, kLayouts[0], {asc, ans, cfg, record, board, board, board}},
        {Cut::Publishing,
         links,
         kLayouts[1],
         {asc, ans, cfg, record, board, ext, board, ext, board}},
        {Cut::Publishing, neither, kLayouts[0], {asc, ans, cfg, record, board, board}},
        {Cut::Publishing, neither, kLayouts[1], {asc, ans, cfg, record, board, ext, board, ext}},
        {Cut::Publishing, windows, kLayouts[0], {asc, ans, cfg, record, board, board, board}},
        {Cut::Publishing,
         windows,
         kLayouts[1],
         {asc, ans, cfg, record, board, ext, board, ext, board},
         6},
        {Cut::Counting, exchange, kLayouts[0], {cfg, board}},
        {Cut::Counting, exchange, kLayouts[1], {cfg, board}},
        {Cut::Counting, links, kLayouts[0], {cfg, board}},
        {Cut::Counting, neither, kLayouts[1], {cfg, board}},
        {Cut::Counting, windows, kLayouts[1], {cfg, board}},
        {Cut::Repair, exchange, kLayouts[0], {board}},
        {Cut::Repair, exchange, kLayouts[1], {ext}},
        {Cut::Repair, links, kLayouts[1], {ext}},
        {Cut::Repair, neither, kLayouts[0], {board}},
        {Cut::Repair, neither, kLayouts[1], {board, ext}},
        {Cut::Repair, windows, kLayouts[1], {ext}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.cut)) + ", " + row.kind.name + ", " + row.layout.name);
        EXPECT_EQ(syncsOf(row.cut, row.kind, row.layout), row.syncs);
        for (int nth = 1; nth <= static_cast<int>(row.syncs.size()); ++nth) {
            EXPECT_EQ(cutProblems(row.kind, row.layout, row.cut, nth).empty(), nth == row.spare)
                << "sync " << nth << ", " << row.syncs[static_cast<std::size_t>(nth) - 1];
        }
    }
}

}  // namespace
}  // namespace ry
