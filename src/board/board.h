#pragma once
// The board transaction: how one run changes the board's files, written once
// for every system against the file layer's primitives (platform/files.h).
//
// A run that reads or writes the board's files first takes the board for
// itself (`lock`); holding it, it puts right whatever a run killed earlier
// left - an interrupted commit is taken back (or, where an old content is
// gone, completed) from its commit record - and only then removes that
// run's leftover temporaries, so that nothing holding an old content goes
// before the repair has used it.
//
// Output files are never written in place. Each output is staged as a new
// temporary file beside its target; `commit` makes every one durable,
// records the replacements to come, swaps them in in the order the outputs
// were completed, and drops the record: each target is either as it was or
// wholly new, and a failure part way takes back every replacement made. A
// replacement that cannot be taken back keeps its old content under a name
// of its own, named in the failure, and the record stays for the next run.
// A commit of one output is a plain replacement, with no record.
// `discard`, and the end of the transaction, remove what was staged.
//
// The syncs hold the board whole through a power cut too, with none to
// spare: each new content before it is swapped in; the record, and the
// directory of it, before the first swap; before the first replacement that
// can lose an old content (no swap), the directories of the temporaries;
// after the swaps, their directories, before the record goes; and, while an
// old content is kept, the record's directory once it has gone, so that it
// cannot come back to take a finished commit back. A repair syncs the
// directories its steps changed before the record goes, and nothing after.
// A plain replacement needs its new content and its directory synced alone.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/commit_record.h"
#include "platform/files.h"

namespace ry {

class BoardTransaction {
public:
    explicit BoardTransaction(FileSystem& files);
    /// Discards what was staged and not committed.
    ~BoardTransaction();
    BoardTransaction(const BoardTransaction&) = delete;
    BoardTransaction& operator=(const BoardTransaction&) = delete;

    /// Takes the board (waiting at most `wait` for another run), repairs an
    /// interrupted commit and removes the leftovers beside the targets of
    /// `outputs` (names as for `stage`).
    void lock(const std::string& library, const std::vector<std::string>& outputs,
              std::chrono::milliseconds wait);

    /// A new output for the target `name`, owned here until the run ends.
    OutputFile& stage(const std::string& name);
    /// The output is written whole; outputs are committed in this order.
    void complete(OutputFile& output);

    /// Puts every completed output in place, or fails and changes no file;
    /// but where the file system cannot swap names and an old content is
    /// gone once the new one is in place (no second name for it, or one
    /// output renamed over it), a failure after that leaves the new one
    /// (the next run completes the commit). Fails first if an input changed
    /// since it was opened.
    void commit();
    /// Removes every staged output that is not in place; never fails.
    void discard();

    /// Called with the count of targets replaced so far after each
    /// replacement: a test's way to end a run between two of them.
    void setSwapHook(std::function<void(std::size_t)> hook) { afterSwap_ = std::move(hook); }

private:
    // Overwritten: the old content went without a second name; Renamed: the
    // same for a commit with no record (nothing to complete it from).
    enum class Swap { None, Exchanged, MovedIn, Kept, Overwritten, Renamed };
    struct Staged {
        std::unique_ptr<OutputFile> file;
        bool completed = false;
        Swap swap = Swap::None;
        bool keep = false;  // holds the only copy of an old content
    };

    void repair(const std::vector<std::string>& outputs);
    [[noreturn]] static void refuseRecord(const std::string& problem);
    std::string entriesProblem(const std::vector<RecordEntry>& entries,
                               const std::vector<std::string>& outputs);
    void takeSteps(const std::vector<RecordEntry>& entries);
    void removeLeftovers(const std::string& name);
    void writeRecord();
    void swapIn(Staged& output);
    Swap replaceWithoutSwap(const OutputFile::Place& place);
    void makeTemporariesDurable();
    void noteOldContentMoved(Staged& output);
    void takeBack(Staged& output);
    void undo(std::exception_ptr& failure);
    void finish();
    void dropOldContents();

    FileSystem& files_;
    std::vector<std::unique_ptr<Staged>> staged_;  // in the order of staging
    std::vector<Staged*> completed_;               // in the order of completion
    std::set<std::string> renamedIn_;              // directories whose renames are not yet durable
    bool recorded_ = false;                        // the commit record exists
    bool temporariesDurable_ = false;              // every temporary's name is on the disk
    std::size_t swapped_ = 0;
    std::function<void(std::size_t)> afterSwap_;
};

}  // namespace ry
