#pragma once
// An in-memory file system for unit tests. Any operation can be made to fail
// with any error code at its n-th call; reads hand out small pieces so that
// block boundaries fall everywhere.

#include <map>
#include <memory>
#include <string>
#include <vector>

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
    SyncDirectories
};

class FakeFileSystem : public FileSystem {
public:
    /// The files in place, by name (capitals).
    std::map<std::string, std::string> files;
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
    void failAt(FileOp op, int nth, int code) { faults_.push_back({op, nth, code}); }
    int calls(FileOp op) const { return counts_[static_cast<int>(op)]; }
    /// Temporary outputs not yet put in place or discarded.
    int pendingOutputs() const { return pending_; }

    std::unique_ptr<InputFile> openInput(const std::string& name) override;
    std::unique_ptr<OutputFile> openOutput(const std::string& name) override;
    void syncDirectories() override { count(FileOp::SyncDirectories); }

    void count(FileOp op);
    int pending_ = 0;

private:
    struct Fault {
        FileOp op;
        int nth;
        int code;
    };
    std::vector<Fault> faults_;
    int counts_[8] = {};
};

}  // namespace ry::test
