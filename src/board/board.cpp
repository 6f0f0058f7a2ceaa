#include "board/board.h"

#include <algorithm>

#include "base/run_error.h"
#include "platform/file_names.h"
#include "platform/signals.h"

namespace ry {
namespace {

// Runs `operation`, naming `file` and `action` in a failure that does not.
template <typename Operation>
auto annotated(const std::string& file, const std::string& action, Operation operation) {
    try {
        return operation();
    } catch (RunError& error) {
        error.withFile(file).withAction(action);
        throw;
    }
}

}  // namespace

BoardTransaction::BoardTransaction(FileSystem& files) : files_(files) {}

BoardTransaction::~BoardTransaction() {
    discard();
}

void BoardTransaction::lock(const std::string& library, const std::vector<std::string>& outputs,
                            std::chrono::milliseconds wait) {
    stopIfSignalled();
    // Without a lock no other run can be told to wait, and none may be
    // assumed absent: a record may be that of a run at work.
    if (files_.lockBoard(library, wait) == FileSystem::Lock::None) return;
    repair(outputs);
    for (const std::string& name : outputs) removeLeftovers(name);
}

// A commit record left by a run killed while it put its files in place, or
// took them back: the board is made whole again before this run reads any
// of it. A record cut short was left before any target was touched.
void BoardTransaction::repair(const std::vector<std::string>& outputs) {
    const auto record = annotated(kCommitRecord, "cannot read the commit record",
                                  [&] { return files_.readFile(kCommitRecord, kRecordLimit); });
    if (!record) return;
    // What the record says is done with the run's rights: it is obeyed only
    // when nothing but a run of this board can have written it.
    if (const std::string problem = recordFileProblem(record->facts); !problem.empty()) {
        refuseRecord(problem);
    }
    if (const auto entries = parseRecord(record->bytes)) {
        if (const std::string problem = entriesProblem(*entries, outputs); !problem.empty()) {
            refuseRecord(problem);
        }
        takeSteps(*entries);
    }
    // The steps are on the disk already: a record that comes back with a
    // power cut finds nothing left to do.
    annotated(kCommitRecord, "cannot remove the commit record",
              [&] { return files_.remove(kCommitRecord); });
}

void BoardTransaction::refuseRecord(const std::string& problem) {
    throw RunError(code::kPathFileAccessError, kCommitRecord, "is no commit record of this program",
                   problem)
        .withHint(Hint::ForeignRecord);
}

// A run names in its record only this board's outputs, each once, and for
// each a temporary of its own naming beside the output's target.
std::string BoardTransaction::entriesProblem(const std::vector<RecordEntry>& entries,
                                             const std::vector<std::string>& outputs) {
    std::set<std::string> targets;
    for (const std::string& name : outputs) {
        try {
            targets.insert(files_.targetOf(name));
        } catch (const RunError&) {
            // An output that cannot be written now is named by no record.
        }
    }
    std::set<std::string> named;
    for (const RecordEntry& entry : entries) {
        if (!targets.count(entry.target)) {
            return "it names " + entry.target + ", which this run does not write";
        }
        if (!named.insert(entry.target).second) {
            return "it names " + entry.target + " more than once";
        }
        const PathStyle style = files_.pathStyle();
        if (directoryOf(entry.temporary, style) != directoryOf(entry.target, style) ||
            !isTemporaryOf(baseNameOf(entry.temporary, style), baseNameOf(entry.target, style))) {
            return "its temporary " + entry.temporary + " for " + entry.target +
                   " is not named as the program names its temporaries";
        }
    }
    return "";
}

void BoardTransaction::takeSteps(const std::vector<RecordEntry>& entries) {
    std::vector<FoundNames> found;
    found.reserve(entries.size());
    for (const RecordEntry& entry : entries) {
        found.push_back({files_.regularFile(entry.target), files_.regularFile(entry.temporary),
                         files_.regularFile(oldContentName(entry.temporary)).has_value()});
    }
    std::set<std::string> directories;
    for (const RepairStep& step : repairSteps(entries, found)) {
        const bool rename = step.kind == RepairStep::Kind::Rename;
        const std::string& target = rename ? step.to : step.from;
        annotated(target, "cannot finish the commit of an interrupted run", [&] {
            if (rename) {
                files_.rename(step.from, step.to);
            } else {
                files_.remove(step.from);
            }
        });
        directories.insert(directoryOf(target, files_.pathStyle()));
    }
    for (const std::string& directory : directories) {
        annotated(directory, "cannot finish the commit of an interrupted run",
                  [&] { files_.syncDirectory(directory); });
    }
}

// Removes what killed runs left beside the target of `name`: only regular
// files of the run's user, named as the program names what it keeps beside
// that target, that no living run holds (another board's run may, where two
// boards' links lead to one file). A target that cannot be found, or a
// directory that cannot be opened, is left alone; the run's own opening
// reports it.
void BoardTransaction::removeLeftovers(const std::string& name) {
    std::string directory;
    std::string base;
    try {
        const std::string target = files_.targetOf(name);
        directory = directoryOf(target, files_.pathStyle());
        base = baseNameOf(target, files_.pathStyle());
    } catch (const RunError&) {
        return;
    }
    // A listing that fails part way fails the run: it is no shorter listing.
    const std::optional<std::vector<std::string>> entries =
        annotated(name, "cannot list its directory", [&] { return files_.list(directory); });
    if (!entries) return;
    std::vector<std::string> leftovers;
    for (const std::string& entry : *entries) {
        if (isLeftoverOf(entry, base))
            leftovers.push_back(pathIn(directory, entry, files_.pathStyle()));
    }
    for (const std::string& path : leftovers) files_.removeLeftover(path);
}

OutputFile& BoardTransaction::stage(const std::string& name) {
    auto staged = std::make_unique<Staged>();
    staged->file = files_.openOutput(name);
    staged_.push_back(std::move(staged));
    return *staged_.back()->file;
}

void BoardTransaction::complete(OutputFile& output) {
    for (const auto& staged : staged_) {
        if (staged->file.get() == &output && !staged->completed) {
            staged->completed = true;
            completed_.push_back(staged.get());
        }
    }
}

void BoardTransaction::commit() {
    // Everything durable first; then the targets are swapped in, and taken
    // back should a later one fail, so that a failed run changes no file.
    for (Staged* output : completed_) {
        annotated(output->file->place().name, "cannot write to the disk",
                  [&] { output->file->sync(); });
    }
    try {
        stopIfSignalled();
        if (const std::string changed = files_.changedInput(); !changed.empty()) {
            throw RunError(code::kDeviceIoError, changed, "changed while the run read it")
                .withHint(Hint::LibraryChanged);
        }
        writeRecord();
        for (Staged* output : completed_) swapIn(*output);
        finish();
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        undo(failure);
        std::rethrow_exception(failure);
    }
    dropOldContents();
}

// The record names every output written beside its target, before the first
// is swapped in, so that the next run can tell a board left half replaced.
// A single replacement needs none: it is whole by itself.
void BoardTransaction::writeRecord() {
    std::vector<RecordEntry> entries;
    for (const auto& staged : staged_) {
        const OutputFile::Place& place = staged->file->place();
        if (!staged->completed || place.temporary.empty()) continue;
        entries.push_back({place.newContent, place.targetExisted, place.temporary, place.target});
    }
    if (entries.size() < 2) return;
    recorded_ = true;
    annotated(kCommitRecord, "cannot write the commit record",
              [&] { files_.writeFile(kCommitRecord, formatRecord(entries)); });
    annotated(kCommitRecord, "cannot write the commit record",
              [&] { files_.syncDirectory(directoryOf(kCommitRecord, files_.pathStyle())); });
}

// Swapping keeps the old content under the temporary's name, so that the
// replacement can be undone while the run may still fail. Where the file
// system cannot swap, the old content keeps a second name while the new one
// goes over the target; where it cannot do that either, the old content is
// gone once the new one is in place.
void BoardTransaction::swapIn(Staged& output) {
    const OutputFile::Place& place = output.file->place();
    if (place.temporary.empty()) return;
    stopIfSignalled();
    try {
        switch (files_.exchange(place.temporary, place.target)) {
            case FileSystem::Swap::Done:
                output.swap = Swap::Exchanged;
                break;
            case FileSystem::Swap::NoTarget:
                files_.rename(place.temporary, place.target);
                output.swap = Swap::MovedIn;
                break;
            case FileSystem::Swap::Unsupported:
                output.swap = replaceWithoutSwap(place);
                break;
        }
    } catch (RunError& error) {
        if (place.targetExisted) noteOldContentMoved(output);
        error.withFile(place.name).withAction("cannot be replaced");
        if (place.target != place.name) error.withTarget(place.target);
        throw;
    }
    renamedIn_.insert(directoryOf(place.target, files_.pathStyle()));
    if (afterSwap_) afterSwap_(++swapped_);
}

// A commit of one file is a plain rename over the target, whole whenever it
// is cut: no record, and nothing to take back.
BoardTransaction::Swap BoardTransaction::replaceWithoutSwap(const OutputFile::Place& place) {
    if (!recorded_) {
        files_.rename(place.temporary, place.target);
        return place.targetExisted ? Swap::Renamed : Swap::MovedIn;
    }
    if (place.targetExisted) makeTemporariesDurable();
    switch (files_.replaceKeeping(place.temporary, place.target, oldContentName(place.temporary))) {
        case FileSystem::Replaced::Kept:
            return Swap::Kept;
        case FileSystem::Replaced::Overwritten:
            return Swap::Overwritten;
        case FileSystem::Replaced::NoTarget:
            break;
    }
    return Swap::MovedIn;
}

// A replacement without a swap may lose an old content (the second name and
// the new one reach the disk in any order, or there is no second name):
// the next run then completes the commit from the temporaries, so every one
// of them is made durable first. Those of the record's directory are.
void BoardTransaction::makeTemporariesDurable() {
    if (temporariesDurable_) return;
    temporariesDurable_ = true;
    const PathStyle style = files_.pathStyle();
    std::set<std::string> directories;
    for (Staged* output : completed_) {
        const std::string& temporary = output->file->place().temporary;
        if (!temporary.empty()) directories.insert(directoryOf(temporary, style));
    }
    directories.erase(directoryOf(kCommitRecord, style));
    for (const std::string& directory : directories) {
        annotated(directory, "cannot write the directory to the disk",
                  [&] { files_.syncDirectory(directory); });
    }
}

// A replacement that moves the old content to its second name before the
// new one goes in may fail between the two: the undo then takes the old
// content from there, as after a replacement.
void BoardTransaction::noteOldContentMoved(Staged& output) {
    const OutputFile::Place& place = output.file->place();
    try {
        if (!files_.regularFile(place.target) &&
            files_.regularFile(oldContentName(place.temporary))) {
            output.swap = Swap::Kept;
        }
    } catch (const RunError&) {
        // Nothing known: the record leads the next run to it.
    }
}

// Takes back every replacement, the last first. The first that cannot be
// taken back becomes the run's failure; then the record stays for the next
// run to finish the undoing.
void BoardTransaction::undo(std::exception_ptr& failure) {
    renamedIn_.clear();
    // An old content that is gone cannot be taken back: the next run then
    // completes the commit from the record and the new contents, which stay.
    for (Staged* output : completed_) {
        if (output->swap != Swap::Overwritten) continue;
        for (const auto& staged : staged_) staged->keep = true;
        return;
    }
    bool restored = true;
    for (auto output = completed_.rbegin(); output != completed_.rend(); ++output) {
        try {
            takeBack(**output);
        } catch (const RunError&) {
            if (restored) failure = std::current_exception();
            restored = false;
        }
    }
    if (!restored || !recorded_) return;
    try {
        files_.remove(kCommitRecord);
        recorded_ = false;
    } catch (const RunError&) {
        // A record left behind is put right by the next run.
    }
}

void BoardTransaction::takeBack(Staged& output) {
    const OutputFile::Place& place = output.file->place();
    std::string keptIn;  // where the old content stays should this fail
    try {
        switch (output.swap) {
            case Swap::Exchanged:
                keptIn = place.temporary;
                if (files_.exchange(place.temporary, place.target) != FileSystem::Swap::Done) {
                    throw RunError(code::kDeviceIoError, "", "", "the names cannot be swapped");
                }
                break;
            case Swap::MovedIn:
                files_.rename(place.target, place.temporary);
                break;
            case Swap::Kept:
                keptIn = oldContentName(place.temporary);
                files_.rename(keptIn, place.target);
                break;
            case Swap::None:
            case Swap::Overwritten:  // the old content is gone
            case Swap::Renamed:
                return;
        }
    } catch (RunError& error) {
        output.keep = true;
        error.withFile(place.name);
        error.withAction(keptIn.empty()
                             ? "cannot take back the new content"
                             : "cannot put the old content back; it is kept as " + keptIn);
        if (place.target != place.name) error.withTarget(place.target);
        throw;
    }
    output.swap = Swap::None;
}

// Makes the renames durable and drops the record: the run has succeeded.
// A record that a power cut brings back would take the commit back while an
// old content is kept, so its removal is made durable too; where one is
// gone, it leads the next run to complete the commit, which is complete.
void BoardTransaction::finish() {
    for (const std::string& directory : renamedIn_) {
        annotated("", "cannot write the directory to the disk",
                  [&] { files_.syncDirectory(directory); });
    }
    renamedIn_.clear();
    if (recorded_) {
        annotated(kCommitRecord, "cannot remove the commit record",
                  [&] { return files_.remove(kCommitRecord); });
        recorded_ = false;
        const bool oldContentLost =
            std::any_of(completed_.begin(), completed_.end(),
                        [](const Staged* output) { return output->swap == Swap::Overwritten; });
        if (!oldContentLost) {
            annotated(kCommitRecord, "cannot remove the commit record", [&] {
                files_.syncDirectory(directoryOf(kCommitRecord, files_.pathStyle()));
            });
        }
    }
    noteCommitted();
}

// The old contents, once every file is in place; what cannot be removed is
// left for the next run's sweep.
void BoardTransaction::dropOldContents() {
    for (Staged* output : completed_) {
        const OutputFile::Place& place = output->file->place();
        try {
            if (output->swap == Swap::Exchanged) files_.remove(place.temporary);
            if (output->swap == Swap::Kept) files_.remove(oldContentName(place.temporary));
        } catch (const RunError&) {
            // Left for the next run's sweep.
        }
    }
    completed_.clear();
    staged_.clear();
}

void BoardTransaction::discard() {
    for (const auto& staged : staged_) {
        const std::string temporary = staged->file->place().temporary;
        if (staged->keep || staged->swap != Swap::None || temporary.empty()) continue;
        staged->file.reset();  // closed before its name goes
        try {
            files_.remove(temporary);
        } catch (const RunError&) {
            // Left for the next run's sweep.
        }
    }
    completed_.clear();
    staged_.clear();
}

}  // namespace ry
