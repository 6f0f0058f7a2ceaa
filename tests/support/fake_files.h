#pragma once
// An in-memory file system for unit tests: the board's directory of names,
// and any directory its links lead to, each name with its content and a
// file index, behind the file layer's primitives. Any operation can be made
// to fail with any error code at its n-th call, or the whole file system
// can "die" there, as a killed run does: that call and every later one fail
// and change nothing. Reads hand out small pieces so that block boundaries
// fall everywhere.
//
// It also knows what a power cut would leave. A file's content is on the
// disk once the file is synced (until then a cut leaves what was synced
// last: nothing, for a new file); every change of names (a name made,
// renamed, exchanged, linked or removed) once its directory is synced.
// Until then any of the changes may reach the disk and any not, across
// names and directories and within one directory alike, with two limits a
// real file system keeps: each change is whole (a rename never leaves both
// names, or neither), and the changes of one name reach it in the order
// they were made.

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "platform/files.h"

namespace ry::test {

enum class FileOp {
    OpenInput,
    Read,
    CloseInput,
    OpenOutput,
    Write,
    Sync,
    Replace,          // a swap of a target (exchange, or a replacement keeping the old content)
    SyncDirectories,  // a directory made durable
    Lock,
    BeginCommit,  // the check that no input changed
    Rename,
    Remove,
    ReadRecord,
    WriteRecord,
    List,
};
inline constexpr int kFileOps = 15;

class FakeFileSystem : public FileSystem {
public:
    /// The names in place and their contents (temporaries and the commit
    /// record show up here too). A board's file is found in any case, as on
    /// the systems the program runs on.
    std::map<std::string, std::string> files;
    /// Where the board's names are looked up.
    std::string workingDirectory = "/srv/bbs";
    /// The file index of each name; a name without one gets a new one when
    /// it is asked for.
    std::map<std::string, std::uint64_t> indexes;
    /// Symbolic links among the board's names: each leads to a path in
    /// another directory ("/srv/ext/QUOTE.ASC"), whose file, if any, is in
    /// `files` under that path. An output replaces the file its link leads to.
    std::map<std::string, std::string> links;
    /// What the file system can do to put a new content in place.
    bool canExchange = true;
    bool canLink = true;
    /// A replacement keeping the old content moves it to its second name
    /// first and the new one in after, two steps a kill can fall between
    /// (as Windows does in one call), instead of linking.
    bool replacesInTwoSteps = false;
    /// Bytes handed out per read call.
    std::size_t readPiece = 5;
    /// Whether input files can be mapped, and whether their windows count as
    /// in memory.
    bool mappable = true;
    bool inMemory = true;
    /// A mapped read of bytes that reach this offset fails as a page of a
    /// file cut shorter does (whether or not the scan would get that far).
    std::size_t readableUpTo = ~std::size_t{0};
    /// The windows mapped (offset, length), and those whose residency was
    /// looked at, so far.
    std::vector<std::pair<std::uint64_t, std::size_t>> mappedWindows;
    std::vector<std::pair<std::uint64_t, std::size_t>> sampledWindows;
    /// The threads that read mapped bytes, so far.
    std::set<std::thread::id> mappedReaders;

    /// Makes the `nth` call (1-based) of `op` throw RunError(`code`).
    void failAt(FileOp op, int nth, int code) { faults_.push_back({op, nth, RunError(code)}); }
    /// The same with a failure that tells what the file layer knows.
    void failAt(FileOp op, int nth, const RunError& error) { faults_.push_back({op, nth, error}); }
    /// Kills the run at its `nth` call of any operation but reads and writes.
    void dieAt(int nth) { dieAt_ = nth; }
    bool dead() const { return dead_; }
    int calls(FileOp op) const { return counts_[static_cast<int>(op)]; }
    /// Calls of every operation but reads and writes, so far.
    int fileCalls() const { return fileCalls_; }
    /// Names the program keeps beside the board's files: temporaries, old
    /// contents and the commit record.
    int pendingOutputs() const;

    std::unique_ptr<InputFile> openInput(const std::string& name) override;
    std::unique_ptr<OutputFile> openOutput(const std::string& name) override;
    std::string changedInput() override;
    Lock lockBoard(const std::string&, std::chrono::milliseconds wait) override;
    std::string targetOf(const std::string& name) override {
        lockedFor.push_back(name);
        return resolved(found(name));
    }
    std::string directory() const override { return workingDirectory; }
    /// The entry `name` (capitals) finds: itself, else one that differs
    /// only in case, else `name`.
    std::string found(const std::string& name) const;
    PathStyle pathStyle() const override { return PathStyle::Posix; }
    std::optional<std::vector<std::string>> list(const std::string& directory) override;
    std::optional<std::uint64_t> regularFile(const std::string& path) override;
    std::optional<FileContent> readFile(const std::string& path, std::size_t limit) override;
    void writeFile(const std::string& path, const std::string& bytes) override;
    void syncDirectory(const std::string& directory) override;
    Swap exchange(const std::string& a, const std::string& b) override;
    Replaced replaceKeeping(const std::string& temporary, const std::string& target,
                            const std::string& oldName) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool removeLeftover(const std::string& path) override;

    /// What `readFile` tells of a name besides its content; by default a
    /// regular file of the run's user that no other user may write.
    std::map<std::string, FileFacts> facts;
    /// Names another run holds: `removeLeftover` leaves them.
    std::set<std::string> held;

    /// The wait asked for by the last `lockBoard`, and the outputs whose
    /// leftovers were looked for after it.
    std::chrono::milliseconds lockWait{-1};
    std::vector<std::string> lockedFor;

    /// Counts a call of `op`, failing it as asked.
    void count(FileOp op);

    /// Power cuts. `settle` makes everything there now count as on the
    /// disk; `cutStates` are the boards a power cut now can leave, each
    /// once; `restore` makes one of them this file system's, settled.
    struct Disk {
        std::map<std::string, std::string> files;
        std::map<std::string, std::uint64_t> indexes;
        friend bool operator<(const Disk& a, const Disk& b) {
            return a.files != b.files ? a.files < b.files : a.indexes < b.indexes;
        }
    };
    void settle();
    std::vector<Disk> cutStates() const;
    void restore(const Disk& disk);
    /// The syncs asked for so far, in order: "file " and the target a
    /// content is written for (the commit record's own name for it), or
    /// "directory " and the directory.
    std::vector<std::string> syncs;
    /// Makes the `nth` sync (1-based, as `syncs` counts them) do nothing, as
    /// a program that left it out.
    void skipSync(int nth) { skipSync_ = nth; }
    /// Notes a sync for `syncs`; false when it is to do nothing.
    bool synced(const std::string& what);
    /// Notes a file's content as on the disk.
    void syncData(const std::string& path);

private:
    std::uint64_t freshIndex();
    std::uint64_t indexOf(const std::string& name);
    void move(const std::string& from, const std::string& to);
    /// A change of the names `paths` just made, not yet on the disk.
    void noteChange(std::initializer_list<std::string> paths);
    /// The file `name` leads to.
    std::string resolved(const std::string& name) const;
    Disk diskWith(const std::vector<bool>& kept) const;

    // What a power cut keeps: the names and contents on the disk, and the
    // changes of names since, each the paths it changed and what they hold
    // after it (nothing for a name removed).
    using Change = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;
    std::map<std::string, std::uint64_t> durableNames_;
    std::map<std::uint64_t, std::string> durableData_;
    std::vector<Change> changes_;
    int skipSync_ = 0;

    struct Fault {
        FileOp op;
        int nth;
        RunError error;
    };
    std::vector<Fault> faults_;
    int counts_[kFileOps] = {};
    int fileCalls_ = 0;
    int dieAt_ = 0;
    bool dead_ = false;
    std::uint64_t nextIndex_ = 1000;
    int nextTemporary_ = 0;
};

}  // namespace ry::test
