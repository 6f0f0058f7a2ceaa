#pragma once
// An in-memory file system for unit tests. Any operation can be made to fail
// with any error code at its n-th call; reads hand out small pieces so that
// block boundaries fall everywhere.

#include <map>
#include <memory>
#include <string>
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
    Replace,
    SyncDirectories,
    Lock,
    BeginCommit
};

class FakeFileSystem : public FileSystem {
public:
    /// The files in place, by name; a name is found in any case, as on the
    /// systems the program runs on.
    std::map<std::string, std::string> files;
    /// Where the board's names are looked up.
    std::string workingDirectory = "/srv/bbs";
    /// Bytes handed out per read call.
    std::size_t readPiece = 5;
    /// Whether input files can be mapped, and whether their windows count as
    /// in memory.
    bool mappable = true;
    bool inMemory = true;
    /// A mapped read of bytes that reach this offset fails as a page of a
    /// file cut shorter does (whether or not the scan would get that far).
    std::size_t readableUpTo = ~std::size_t{0};

    /// Makes the `nth` call (1-based) of `op` throw RunError(`code`).
    void failAt(FileOp op, int nth, int code) { faults_.push_back({op, nth, RunError(code)}); }
    /// The same with a failure that tells what the file layer knows.
    void failAt(FileOp op, int nth, const RunError& error) { faults_.push_back({op, nth, error}); }
    int calls(FileOp op) const { return counts_[static_cast<int>(op)]; }
    /// Temporary outputs not yet put in place or discarded.
    int pendingOutputs() const { return pending_; }

    std::unique_ptr<InputFile> openInput(const std::string& name) override;
    std::unique_ptr<OutputFile> openOutput(const std::string& name) override;
    void lockBoard(const std::string&, const std::vector<std::string>& outputs) override {
        count(FileOp::Lock);
        lockedFor = outputs;
    }
    void beginCommit() override { count(FileOp::BeginCommit); }
    void finishCommit() override { count(FileOp::SyncDirectories); }
    void cancelCommit() override {}
    std::string directory() const override { return workingDirectory; }

    /// The outputs named by the last `lockBoard`.
    std::vector<std::string> lockedFor;

    void count(FileOp op);
    /// The entry `name` (capitals) finds: itself, else one that differs
    /// only in case, else `name`.
    std::string found(const std::string& name) const;
    int pending_ = 0;

private:
    struct Fault {
        FileOp op;
        int nth;
        RunError error;
    };
    std::vector<Fault> faults_;
    int counts_[10] = {};
};

}  // namespace ry::test
