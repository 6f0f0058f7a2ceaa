#pragma once
// The file layer: the narrow interface through which the program reaches
// the file system. Every operation either succeeds or throws a RunError with
// the program's error code for the cause; no caller above this layer sees an
// operating-system error number. Tests put a fake behind it that can make any
// operation fail.
//
// Output files are never written in place. An output file is a new
// temporary file beside its target; `sync` makes its content durable and
// `replaceTarget` swaps it with the target, so the target is either as it
// was or wholly new. Until the run is over `restoreTarget` can swap the old
// content back. The temporary name, which in the end holds whichever content
// lost, is removed when the file is destroyed.
//
// A run that reads or writes the board's files first takes the board for
// itself (`lockBoard`); holding it, the run puts right whatever a run killed
// earlier left: an interrupted commit is taken back (or, where the old
// content is gone, completed) and leftover temporaries are removed. The
// replacements of one run are a commit: `beginCommit` records them before
// the first, `finishCommit` drops the record after the last, so that the
// next run can tell a board left half replaced.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ry {

/// Code that reads mapped pages, run by `MappedInput::guardedRead`. A page
/// that cannot be read leaves it at once, by a jump that runs no destructor
/// and no `catch` of the frames it leaves (siglongjmp on POSIX). So guarded
/// code is a plain function over raw pointers and trivially destructible
/// state: no object in it or in what it calls may own anything (no string,
/// vector, lock or std::function); it may throw, since a throw unwinds
/// normally. `job` is all it gets.
using GuardedWork = void (*)(void* job);

/// A regular input file mapped into memory, read a window at a time: a
/// large library is passed over without copying it. A page that cannot be
/// read while it is scanned (the file shrank under the run, the disk failed)
/// fails the scan with an error, never with a signal.
class MappedInput {
public:
    /// Ends the window.
    virtual ~MappedInput() = default;
    /// The length of the file when it was mapped.
    virtual std::uint64_t size() const = 0;
    /// Makes the `length` bytes from `offset` readable, ending the window
    /// before, and returns their address; nullptr when the system cannot map
    /// them (the caller then reads the file instead).
    virtual const char* window(std::uint64_t offset, std::size_t length) = 0;
    /// Whether most of the window is in memory already, judged from a sample
    /// of its pages: a window that would come from the disk is read faster
    /// with `InputFile::read`.
    virtual bool windowInMemory() = 0;
    /// Runs `work(job)`, which reads the window's bytes [from, from + count),
    /// on the calling thread; any number of threads may do so at once. A
    /// page of them that cannot be read ends `work` and throws RunError(57)
    /// with the hint that the library changed.
    ///
    /// REQUIRES: `work` is guarded code (see GuardedWork); use `guarded`,
    /// which checks what it can of that.
    virtual void guardedRead(const char* from, std::size_t count, GuardedWork work, void* job) = 0;
    /// Makes the next `InputFile::read` start at `offset`.
    virtual void resumeAt(std::uint64_t offset) = 0;
};

class InputFile {
public:
    /// Closes the file if `close` was not called, ignoring any failure.
    virtual ~InputFile() = default;
    /// Reads up to `capacity` bytes; returns 0 at the end of the file.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    virtual void close() = 0;
    /// The file's name as the directory spells it ("ry-quote.lib" where
    /// the board has it so); empty when the file layer does not know it.
    virtual std::string foundName() const { return {}; }
    /// The file mapped into memory, or nullptr where it cannot be (no
    /// regular file, a system without mappings): then `read` is all there is.
    virtual std::unique_ptr<MappedInput> map() { return nullptr; }
};

class OutputFile {
public:
    /// Removes the temporary name, ignoring any failure.
    virtual ~OutputFile() = default;
    virtual void write(const char* bytes, std::size_t count) = 0;
    /// Flushes the content to the disk and closes the file.
    virtual void sync() = 0;
    /// Puts the written content in place of the target.
    virtual void replaceTarget() = 0;
    /// Undoes `replaceTarget`. Throws when the system refuses; the old
    /// content then stays under the temporary's name and is never removed.
    virtual void restoreTarget() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// `name` is a plain file name of the current directory, in capitals;
    /// an existing file whose name differs only in ASCII case is found too.
    virtual std::unique_ptr<InputFile> openInput(const std::string& name) = 0;
    /// Checks that the target may be written and starts its replacement.
    virtual std::unique_ptr<OutputFile> openOutput(const std::string& name) = 0;
    /// Waits, for a bounded time, until no other run works on the board,
    /// and keeps it until the file system is destroyed; then finishes what
    /// a killed run left and removes the leftover temporaries of `outputs`
    /// (names as for `openOutput`). Goes on without the lock where the file
    /// system has none. The lock is the board's directory; where a directory
    /// cannot be locked (Windows) it is a lock on `library`.
    virtual void lockBoard(const std::string& library, const std::vector<std::string>& outputs) = 0;
    /// Before the first `replaceTarget`: fails if an input changed since it
    /// was opened, and records the replacements to come.
    virtual void beginCommit() = 0;
    /// After the last `replaceTarget`: makes the renames durable and drops
    /// the record; the run has then succeeded.
    virtual void finishCommit() = 0;
    /// After every replaced target was restored: drops the record. Never
    /// fails; a record left behind is put right by the next run.
    virtual void cancelCommit() = 0;
    /// The directory the board's names are looked up in, as the operator
    /// would find it; empty when unknown.
    virtual std::string directory() const { return {}; }
};

/// `work(job)` as a guarded read of `input` (see GuardedWork); a job that
/// would need a destructor fails to compile.
template <class Job, void (*kWork)(Job&)>
void guarded(MappedInput& input, const char* from, std::size_t count, Job& job) {
    static_assert(std::is_trivially_destructible_v<Job>,
                  "a guarded read may be left by a jump that runs no destructor");
    input.guardedRead(
        from, count, [](void* p) { kWork(*static_cast<Job*>(p)); }, &job);
}

/// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> makeSystemFileSystem();

}  // namespace ry
