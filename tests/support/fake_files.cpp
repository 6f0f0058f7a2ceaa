/*
 * Keeps one directory in memory as two maps, name to content and name to file index, and carries
 * out the file layer's operations on them. A counted operation or step calls count() before it
 * changes the maps, so a planned failure or death leaves them as the previous step did. An input
 * reads its own copy of the content, and a mapping borrows that copy and the read position. An
 * output appends to a temporary's entry, which a replacement or rename later moves to its final
 * name together with its index.
 */
#include "support/fake_files.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/run_error.h"

namespace ry::test {
namespace {

class FakeMapped : public MappedInput {
public:
    // Holds references into the FakeInput that made it, so that input must outlive the mapping.
    FakeMapped(FakeFileSystem& fs, const std::string& content, std::size_t& at)
        : fs_(fs), content_(content), at_(at) {}
    std::uint64_t size() const override { return content_.size(); }
    const char* window(std::uint64_t offset, std::size_t length) override {
        // A window may end exactly at the end of the content, and an empty one there is allowed.
        if (offset + length > content_.size()) throw RunError(code::kInternalError);
        return content_.data() + offset;
    }
    bool windowInMemory() override { return fs_.inMemory; }
    void guardedRead(const char* from, std::size_t count, GuardedWork work, void* job) override {
        {
            // Several threads may read mapped bytes at once, and inserting into the shared set
            // needs one at a time.
            static std::mutex noting;
            std::lock_guard<std::mutex> lock(noting);
            fs_.mappedReaders.insert(std::this_thread::get_id());
        }
        // The check comes before the work, so a read that reaches too far fails without running
        // the job at all. With readableUpTo at 10, a read of 4 bytes from offset 6 passes and one
        // from offset 7 throws.
        if (static_cast<std::size_t>(from - content_.data()) + count > fs_.readableUpTo) {
            throw RunError(code::kDeviceIoError, "", "changed while the run read it")
                .withHint(Hint::LibraryChanged);
        }
        work(job);
    }
    // Moves the position that read() uses, so plain reading goes on where the mapped scan stopped.
    void resumeAt(std::uint64_t offset) override { at_ = static_cast<std::size_t>(offset); }

private:
    FakeFileSystem& fs_;
    const std::string& content_;
    std::size_t& at_;
};

class FakeInput : public InputFile {
public:
    FakeInput(FakeFileSystem& fs, std::string name, std::string content)
        : fs_(fs), name_(std::move(name)), content_(std::move(content)) {}
    std::string foundName() const override { return name_; }
    std::unique_ptr<MappedInput> map() override {
        if (!fs_.mappable) return nullptr;
        return std::make_unique<FakeMapped>(fs_, content_, at_);
    }
    std::size_t read(char* buffer, std::size_t capacity) override {
        fs_.count(FileOp::Read);
        // The smallest of three bounds wins. With 12 bytes of content, a piece of 5 and a large
        // buffer, the calls return 5, 5, 2 and then 0, which marks the end.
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
        fs_.count(FileOp::Write);
        // Looks the entry up by name on each write, so the bytes show in `files` at once, before
        // any sync.
        fs_.files[place_.temporary].append(bytes, count);
    }
    void sync() override { fs_.count(FileOp::Sync); }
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

// The order matters: a dead system refuses everything, reads and writes included, and the fatal
// call is not added to the per-operation counts. With dieAt(3), the sequence open input, read,
// open output, write, sync dies at the sync. A dieAt_ of 0 matches no call, since fileCalls_ is
// raised before the comparison.
void FakeFileSystem::count(FileOp op) {
    if (dead_) throw RunError(code::kDeviceFault, "", "", "the run was killed");
    if (countsAsFileCall(op) && ++fileCalls_ == dieAt_) {
        dead_ = true;
        throw RunError(code::kDeviceFault, "", "", "the run was killed");
    }
    int n = ++counts_[static_cast<int>(op)];
    for (const Fault& f : faults_) {
        // Only the n-th call fails; the next one of the same operation succeeds unless it has a
        // fault of its own.
        if (f.op == op && f.nth == n) throw f.error;
    }
}

int FakeFileSystem::pendingOutputs() const {
    return static_cast<int>(std::count_if(files.begin(), files.end(),
                                          [](const auto& file) { return file.first[0] == '.'; }));
}

std::uint64_t FakeFileSystem::freshIndex() {
    // Indexes copied from another file system are never given out again.
    for (const auto& entry : indexes) nextIndex_ = std::max(nextIndex_, entry.second + 1);
    return nextIndex_++;
}

std::uint64_t FakeFileSystem::indexOf(const std::string& name) {
    auto found = indexes.find(name);
    if (found != indexes.end()) return found->second;
    const std::uint64_t index = freshIndex();
    indexes[name] = index;
    return index;
}

// Content and index travel together, so the file keeps its identity under the new name, and
// whatever `to` held is replaced. The two names must differ, because `from` is erased last.
void FakeFileSystem::move(const std::string& from, const std::string& to) {
    const std::uint64_t index = indexOf(from);
    files[to] = files.at(from);
    indexes[to] = index;
    files.erase(from);
    indexes.erase(from);
}

std::string FakeFileSystem::found(const std::string& name) const {
    if (files.count(name) != 0) return name;
    for (const auto& [entry, content] : files) {
        // Only the entry's letters are raised, so `name` must already be in capitals. The
        // four-iterator form also compares lengths, so a mere prefix does not match.
        const bool same = std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                                     [](char a, char b) { return std::toupper(a) == b; });
        if (same) return entry;
    }
    return name;
}

std::unique_ptr<InputFile> FakeFileSystem::openInput(const std::string& upper) {
    // Counted before the lookup, so opening a file that does not exist uses up a call too.
    count(FileOp::OpenInput);
    auto it = files.find(found(upper));
    if (it == files.end()) throw RunError(code::kFileNotFound).withHint(Hint::NoSuchFile);
    return std::make_unique<FakeInput>(*this, it->first, it->second);
}

std::unique_ptr<OutputFile> FakeFileSystem::openOutput(const std::string& upper) {
    count(FileOp::OpenOutput);
    const std::string name = found(upper);
    // The number is padded to six digits, so the first temporary for X.ANS is
    // ".X.ANS.ry-fg20.000001". The leading dot is what pendingOutputs() counts by.
    std::string number = std::to_string(++nextTemporary_);
    const std::string temporary =
        "." + name + ".ry-fg20." + std::string(6 - number.size(), '0') + number;
    files[temporary] = "";
    indexes[temporary] = freshIndex();
    return std::make_unique<FakeOutput>(
        *this, OutputFile::Place{name, name, temporary, files.count(name) > 0, indexes[temporary]});
}

std::string FakeFileSystem::changedInput() {
    count(FileOp::BeginCommit);
    return "";
}

FileSystem::Lock FakeFileSystem::lockBoard(const std::string&, std::chrono::milliseconds wait) {
    count(FileOp::Lock);
    lockWait = wait;
    // The list starts afresh with each lock, so it holds just the names targetOf() was asked for
    // since.
    lockedFor.clear();
    return Lock::Taken;
}

std::optional<std::vector<std::string>> FakeFileSystem::list(const std::string&) {
    count(FileOp::List);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

// Not counted, so failAt and dieAt cannot strike here; it only fails once the system is dead.
std::optional<std::uint64_t> FakeFileSystem::regularFile(const std::string& path) {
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
    read.facts.size = it->second.size();
    // The size is told in any case, but the bytes stay empty for anything other than a regular
    // file or for content longer than `limit`.
    if (read.facts.kind == FileFacts::Kind::Regular && it->second.size() <= limit) {
        read.bytes = it->second;
    }
    return read;
}

void FakeFileSystem::writeFile(const std::string& path, const std::string& bytes) {
    count(FileOp::WriteRecord);
    files[path] = bytes;
    // A written file counts as a new one even under an existing name, hence the fresh index.
    indexes[path] = freshIndex();
}

FileSystem::Swap FakeFileSystem::exchange(const std::string& a, const std::string& b) {
    // An unsupported exchange returns before it is counted, so it does not shift the number of a
    // planned Replace failure.
    if (!canExchange) return Swap::Unsupported;
    count(FileOp::Replace);
    if (!files.count(b)) return Swap::NoTarget;
    std::swap(files[a], files[b]);
    std::swap(indexes[a], indexes[b]);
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
        // A failure here leaves the old content under `oldName`, the new one still under
        // `temporary`, and no `target`. This mode therefore counts two Replace calls for one
        // replacement.
        count(FileOp::Replace);  // the second step
    } else {
        files[oldName] = files[target];  // a second name of one file
        // With the target at index 1000 and the temporary at 1001, the move below leaves the
        // target at 1001 and `oldName` at 1000.
        indexes[oldName] = indexOf(target);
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
    indexes.erase(path);
    return files.erase(path) > 0;
}

bool FakeFileSystem::removeLeftover(const std::string& path) {
    // A held or absent name is turned down without counting a Remove.
    if (held.count(path) || !files.count(path)) return false;
    try {
        return remove(path);
    } catch (const RunError&) {
        // Clearing leftovers is best effort: a planned failure or a dead system is reported as not
        // removed instead of thrown.
        return false;
    }
}

}  // namespace ry::test
