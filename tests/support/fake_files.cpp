/*
 * Keeps a whole file system in maps: `files` holds the state a running program sees, while
 * `durableNames_`, `durableData_` and `changes_` hold what a power cut would leave. Operations
 * that can be made to fail go through `count` before they touch a map, so a failed or killed call
 * leaves the state as it was at that point. Name changes then go through `noteChange` and wait in
 * `changes_` until `syncDirectory` applies them; contents become durable through `syncData`, filed
 * by index and not by name. `cutStates` combines the durable part with the waiting changes, and
 * `restore` puts one result back.
 */
#include "support/fake_files.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>

#include "base/run_error.h"
#include "platform/file_names.h"

namespace ry::test {
namespace {

// Holds references to the content and position of the FakeInput that made it, so it must not
// outlive that input.
class FakeMapped : public MappedInput {
public:
    FakeMapped(FakeFileSystem& fs, const std::string& content, std::size_t& at)
        : fs_(fs), content_(content), at_(at) {}
    std::uint64_t size() const override { return content_.size(); }
    const char* window(std::uint64_t offset, std::size_t length) override {
        if (offset + length > content_.size()) throw RunError(code::kInternalError);
        fs_.mappedWindows.push_back({offset, length});
        return content_.data() + offset;
    }
    bool windowInMemory() override {
        // Takes the window mapped last, so `window` must have been called before.
        fs_.sampledWindows.push_back(fs_.mappedWindows.back());
        return fs_.inMemory;
    }
    void guardedRead(const char* from, std::size_t count, GuardedWork work, void* job) override {
        {
            // The lock is static, so it is shared by all mappings; it covers the insertion into
            // the set and is released before the work runs.
            static std::mutex noting;
            std::lock_guard<std::mutex> lock(noting);
            fs_.mappedReaders.insert(std::this_thread::get_id());
        }
        // The end of the read decides, and it is checked before the job starts. With
        // `readableUpTo` 100, 4 bytes from offset 96 pass and 5 bytes fail without any work done.
        if (static_cast<std::size_t>(from - content_.data()) + count > fs_.readableUpTo) {
            throw RunError(code::kDeviceIoError, "", "changed while the run read it")
                .withHint(Hint::LibraryChanged);
        }
        work(job);
    }
    // Moves the position of the FakeInput itself, so its next `read` goes on from the offset where
    // the mapped scan stopped.
    void resumeAt(std::uint64_t offset) override { at_ = static_cast<std::size_t>(offset); }

private:
    FakeFileSystem& fs_;
    const std::string& content_;
    std::size_t& at_;
};

class FakeInput : public InputFile {
public:
    // Keeps its own copy of the content, so later changes to `files` do not reach an input already
    // open.
    FakeInput(FakeFileSystem& fs, std::string name, std::string content)
        : fs_(fs), name_(std::move(name)), content_(std::move(content)) {}
    std::string foundName() const override { return name_; }
    std::unique_ptr<MappedInput> map() override {
        if (!fs_.mappable) return nullptr;
        return std::make_unique<FakeMapped>(fs_, content_, at_);
    }
    std::size_t read(char* buffer, std::size_t capacity) override {
        fs_.count(FileOp::Read);
        // The smallest of three bounds wins: with 12 bytes, position 10 and a piece of 5, a large
        // buffer gets 2 bytes, and the next call returns 0 for the end. The position must not pass
        // the size, as the subtraction is unsigned.
        std::size_t n = std::min({capacity, fs_.readPiece, content_.size() - at_});
        std::copy_n(content_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }
    void close() override { fs_.count(FileOp::CloseInput); }

private:
    FakeFileSystem& fs_;
    std::string name_;
    std::string content_;
    std::size_t at_ = 0;
};

// Writes straight into the temporary's entry.
class FakeOutput : public OutputFile {
public:
    FakeOutput(FakeFileSystem& fs, Place place) : fs_(fs), place_(std::move(place)) {}
    void write(const char* bytes, std::size_t count) override {
        // Counted before the append, so a write that fails adds no bytes to the temporary.
        fs_.count(FileOp::Write);
        fs_.files[place_.temporary].append(bytes, count);
    }
    void sync() override {
        fs_.count(FileOp::Sync);
        // The sync is logged under the name the program opened, but the content saved is that of
        // the temporary, which must still be in `files`.
        if (fs_.synced("file " + place_.name)) fs_.syncData(place_.temporary);
    }
    const Place& place() const override { return place_; }

private:
    FakeFileSystem& fs_;
    Place place_;
};

// The operations a killed run stops at: all but reads and writes, which
// touch no name.
bool countsAsFileCall(FileOp op) {
    return op != FileOp::Read && op != FileOp::Write;
}

}  // namespace

void FakeFileSystem::count(FileOp op) {
    // Comes first so that after the kill reads and writes fail too, although they never trigger
    // it.
    if (dead_) throw RunError(code::kDeviceFault, "", "", "the run was killed");
    // Reads and writes skip the increment because of the short circuit. With `dieAt(3)`, the calls
    // OpenInput, Read, OpenOutput, Sync die at Sync. A `dieAt_` of 0 never matches, since the
    // count is at least 1 here.
    if (countsAsFileCall(op) && ++fileCalls_ == dieAt_) {
        dead_ = true;
        throw RunError(code::kDeviceFault, "", "", "the run was killed");
    }
    // Faults go by the count of their own operation. That count passes each number once, so a
    // fault fires at most once and needs no removal.
    int n = ++counts_[static_cast<int>(op)];
    for (const Fault& f : faults_) {
        if (f.op == op && f.nth == n) throw f.error;
    }
}

int FakeFileSystem::pendingOutputs() const {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const auto& file) {
        return baseNameOf(file.first, PathStyle::Posix)[0] == '.';
    }));
}

std::uint64_t FakeFileSystem::freshIndex() {
    // Indexes copied from another file system are never given out again.
    for (const auto& entry : indexes) nextIndex_ = std::max(nextIndex_, entry.second + 1);
    // With `nextIndex_` at 1000 and a copied index of 1004, this gives 1005 and leaves 1006 for
    // the next call.
    return nextIndex_++;
}

std::uint64_t FakeFileSystem::indexOf(const std::string& name) {
    auto found = indexes.find(name);
    if (found != indexes.end()) return found->second;
    const std::uint64_t index = freshIndex();
    indexes[name] = index;
    return index;
}

// Replaces whatever `to` held and carries the index along, so content synced under the old name
// stays durable under the new one. `from` must exist and differ from `to`, because it is erased
// last.
void FakeFileSystem::move(const std::string& from, const std::string& to) {
    const std::uint64_t index = indexOf(from);
    files[to] = files.at(from);
    indexes[to] = index;
    files.erase(from);
    indexes.erase(from);
    noteChange({from, to});
}

// Records the state after the change, so call it once `files` and `indexes` are updated. After a
// move of A with index 1000 to B, the entry is A with nothing and B with 1000. Paths passed
// together form one change, which a cut keeps or loses whole.
void FakeFileSystem::noteChange(std::initializer_list<std::string> paths) {
    Change change;
    for (const std::string& path : paths) {
        const auto index = indexes.find(path);
        const bool there = files.count(path) != 0 && index != indexes.end();
        change.emplace_back(path, there ? std::optional(index->second) : std::nullopt);
    }
    changes_.push_back(std::move(change));
}

std::string FakeFileSystem::resolved(const std::string& name) const {
    const auto link = links.find(name);
    // Follows one link and does not look up the result again.
    return link == links.end() ? name : link->second;
}

bool FakeFileSystem::synced(const std::string& what) {
    // A skipped sync is logged as well, so the numbers given to `skipSync` match positions in
    // `syncs`.
    syncs.push_back(what);
    return static_cast<int>(syncs.size()) != skipSync_;
}

void FakeFileSystem::syncData(const std::string& path) {
    // Filing by index lets a temporary be synced first and renamed later: the target then finds
    // the content under the index it took over.
    durableData_[indexOf(path)] = files.at(path);
}

void FakeFileSystem::syncDirectory(const std::string& directory) {
    count(FileOp::SyncDirectories);
    if (!synced("directory " + directory)) return;
    // Every change in the directory reaches the disk, in the order made; a
    // change never spans two directories (renames stay in one).
    std::erase_if(changes_, [&](const Change& change) {
        // The first path stands for the whole change. Changes of other directories stay in the
        // list in their old order, which `cutStates` relies on.
        if (directoryOf(change.front().first, PathStyle::Posix) != directory) return false;
        for (const auto& [path, index] : change) {
            if (index) {
                durableNames_[path] = *index;
            } else {
                durableNames_.erase(path);
            }
        }
        return true;
    });
}

// Contents filed under indexes that no name uses any more stay in `durableData_`; they are not
// reached, since disks are built from names.
void FakeFileSystem::settle() {
    durableNames_.clear();
    for (const auto& [path, content] : files) {
        durableNames_[path] = indexOf(path);
        durableData_[indexOf(path)] = content;
    }
    changes_.clear();
}

// Links, call counts, faults and the dead state are left alone, so a killed file system stays dead
// after this.
void FakeFileSystem::restore(const Disk& disk) {
    files = disk.files;
    indexes = disk.indexes;
    settle();
}

// The disk with the changes `kept` on it, each content as last synced.
FakeFileSystem::Disk FakeFileSystem::diskWith(const std::vector<bool>& kept) const {
    std::map<std::string, std::uint64_t> names = durableNames_;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
        if (!kept[i]) continue;
        for (const auto& [path, index] : changes_[i]) {
            if (index) {
                names[path] = *index;
            } else {
                names.erase(path);
            }
        }
    }
    Disk disk;
    for (const auto& [path, index] : names) {
        const auto data = durableData_.find(index);
        // A name can reach the disk before its content was ever synced; the file is then there but
        // empty.
        disk.files[path] = data == durableData_.end() ? "" : data->second;
        disk.indexes[path] = index;
    }
    return disk;
}

// Every set of the changes that may have reached the disk: a change only
// with every earlier one of the same names.
std::vector<FakeFileSystem::Disk> FakeFileSystem::cutStates() const {
    const std::size_t n = changes_.size();
    // Each change can double the number of sets, so 20 changes already allow up to 1,048,576 of
    // them.
    if (n > 20) throw RunError(code::kInternalError, "", "", "too many changes to cut");
    // For each change, the earlier ones that share a path with it and so must be kept before it
    // can be.
    std::vector<std::vector<std::size_t>> earlier(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            bool shared = false;
            for (const auto& a : changes_[i]) {
                for (const auto& b : changes_[j]) shared = shared || a.first == b.first;
            }
            if (shared) earlier[i].push_back(j);
        }
    }
    // Different sets can give the same disk, and the set keeps one of each. Disks with equal
    // contents but different indexes count as different.
    std::set<Disk> states;
    std::vector<bool> kept(n, false);
    // Tries each change left out, then kept if its earlier ones are. Say 0 makes T, 1 renames T to
    // F and 2 makes G: 1 needs 0, so 6 of the 8 sets remain.
    std::function<void(std::size_t)> choose = [&](std::size_t i) {
        if (i == n) {
            states.insert(diskWith(kept));
            return;
        }
        choose(i + 1);
        if (std::all_of(earlier[i].begin(), earlier[i].end(),
                        [&](std::size_t j) { return kept[j]; })) {
            kept[i] = true;
            choose(i + 1);
            // `kept` is shared by all branches, so the flag must be cleared before returning to
            // the choice above.
            kept[i] = false;
        }
    };
    choose(0);
    return {states.begin(), states.end()};
}

std::string FakeFileSystem::found(const std::string& name) const {
    if (files.count(name) != 0) return name;
    for (const auto& [entry, content] : files) {
        // Only the entry is put in capitals: "QUOTE.ASC" finds "quote.asc", but not the other way
        // round. If several entries match, the first in map order is taken.
        const bool same = std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                                     [](char a, char b) { return std::toupper(a) == b; });
        if (same) return entry;
    }
    return name;
}

std::unique_ptr<InputFile> FakeFileSystem::openInput(const std::string& upper) {
    count(FileOp::OpenInput);
    auto it = files.find(found(upper));
    if (it == files.end()) throw RunError(code::kFileNotFound).withHint(Hint::NoSuchFile);
    return std::make_unique<FakeInput>(*this, it->first, it->second);
}

std::unique_ptr<OutputFile> FakeFileSystem::openOutput(const std::string& upper) {
    count(FileOp::OpenOutput);
    const std::string name = found(upper);
    const std::string target = resolved(name);
    std::string number = std::to_string(++nextTemporary_);
    // The temporary goes in the directory of the link's target, so the later rename stays within
    // one directory, as `syncDirectory` needs. The first one for QUOTE.ASC has the base name
    // ".QUOTE.ASC.ry-fg20.000001"; its leading dot is what `pendingOutputs` counts. The padding
    // has room for six digits.
    const std::string temporary = pathIn(directoryOf(target, PathStyle::Posix),
                                         "." + baseNameOf(target, PathStyle::Posix) + ".ry-fg20." +
                                             std::string(6 - number.size(), '0') + number,
                                         PathStyle::Posix);
    files[temporary] = "";
    indexes[temporary] = freshIndex();
    noteChange({temporary});
    return std::make_unique<FakeOutput>(
        *this,
        OutputFile::Place{name, target, temporary, files.count(target) > 0, indexes[temporary]});
}

std::string FakeFileSystem::changedInput() {
    // No input is compared; counting the call gives a test a point to fail or kill the run at.
    count(FileOp::BeginCommit);
    return "";
}

FileSystem::Lock FakeFileSystem::lockBoard(const std::string&, std::chrono::milliseconds wait) {
    count(FileOp::Lock);
    lockWait = wait;
    // `targetOf` fills this list, so it holds the names asked for since the last lock.
    lockedFor.clear();
    return Lock::Taken;
}

std::optional<std::vector<std::string>> FakeFileSystem::list(const std::string& directory) {
    count(FileOp::List);
    std::vector<std::string> names;
    for (const auto& file : files) {
        if (directoryOf(file.first, PathStyle::Posix) == directory) {
            names.push_back(baseNameOf(file.first, PathStyle::Posix));
        }
    }
    if (directory == ".") {
        for (const auto& link : links) names.push_back(link.first);
    }
    return names;
}

std::optional<std::uint64_t> FakeFileSystem::regularFile(const std::string& path) {
    // This call is not counted and cannot be given a fault, so it has to check for a killed run
    // itself.
    if (dead_) throw RunError(code::kDeviceFault);
    if (!files.count(path)) return std::nullopt;
    return indexOf(path);
}

std::optional<FileSystem::FileContent> FakeFileSystem::readFile(const std::string& path,
                                                                std::size_t limit) {
    count(FileOp::ReadRecord);
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    FileContent read{facts.count(path) ? facts.at(path) : FileFacts{}, ""};
    // The real size replaces any size set in `facts`. A file over the limit, or one that is not
    // regular, still reports its facts and size, but its bytes are not read.
    read.facts.size = it->second.size();
    if (read.facts.kind == FileFacts::Kind::Regular && it->second.size() <= limit) {
        read.bytes = it->second;
    }
    return read;
}

void FakeFileSystem::writeFile(const std::string& path, const std::string& bytes) {
    count(FileOp::WriteRecord);
    files[path] = bytes;
    // A rewrite counts as a new file with a new index. Until the directory is synced, a cut can
    // therefore still leave the old name leading to the old content.
    indexes[path] = freshIndex();
    noteChange({path});
    if (synced("file " + path)) syncData(path);
}

FileSystem::Swap FakeFileSystem::exchange(const std::string& a, const std::string& b) {
    // Comes before the count, so an unsupported exchange uses up no Replace number.
    if (!canExchange) return Swap::Unsupported;
    count(FileOp::Replace);
    if (!files.count(b)) return Swap::NoTarget;
    std::swap(files[a], files[b]);
    std::swap(indexes[a], indexes[b]);
    // One change for both names, so a cut leaves them both swapped or both as they were.
    noteChange({a, b});
    return Swap::Done;
}

FileSystem::Replaced FakeFileSystem::replaceKeeping(const std::string& temporary,
                                                    const std::string& target,
                                                    const std::string& oldName) {
    count(FileOp::Replace);
    if (!files.count(target)) {
        move(temporary, target);
        return Replaced::NoTarget;
    }
    if (!canLink) {
        move(temporary, target);
        return Replaced::Overwritten;
    }
    if (replacesInTwoSteps) {
        move(target, oldName);
        // A fault or kill here leaves the target missing, its old content under `oldName` and the
        // new one still in the temporary. This path uses two Replace numbers for one call.
        count(FileOp::Replace);  // the second step
    } else {
        files[oldName] = files[target];  // a second name of one file
        // Sharing the index gives the second name the same durable content as the target. The move
        // below then gives the target the temporary's index and leaves this name as it is.
        indexes[oldName] = indexOf(target);
        noteChange({oldName});
    }
    move(temporary, target);
    return Replaced::Kept;
}

void FakeFileSystem::rename(const std::string& from, const std::string& to) {
    count(FileOp::Rename);
    if (!files.count(from)) throw RunError(code::kPathNotFound, "", "", "No such file");
    move(from, to);
}

bool FakeFileSystem::remove(const std::string& path) {
    count(FileOp::Remove);
    const bool removed = files.erase(path) > 0;
    indexes.erase(path);
    // Removing a missing name makes no change, so it adds nothing for a cut to choose from.
    if (removed) noteChange({path});
    return removed;
}

bool FakeFileSystem::removeLeftover(const std::string& path) {
    if (held.count(path) || !files.count(path)) return false;
    try {
        return remove(path);
    } catch (const RunError&) {
        return false;
    }
}

}  // namespace ry::test
