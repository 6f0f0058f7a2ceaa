#pragma once
// The file layer: the narrow interface through which the program reaches
// the file system. Every operation either succeeds or throws a RunError with
// the program's error code for the cause; no caller above this layer sees an
// operating-system error number. Tests put a fake behind it that can make any
// operation fail.
//
// It offers primitives only: opening, reading and writing files, a
// temporary beside a target made exclusively, swapping, renaming and
// removing names, syncing a file or a directory, a file's identity, listing
// a directory, and the board's lock. What they make of a run's outputs - the
// order of the replacements, the commit record, their undoing and the
// repair of a killed run - is the board transaction's (board/board.h).
//
// Paths are the system's own: a plain name of the current directory, or a
// path a link led to. On POSIX every name of the board is walked once, a
// name at a time from the board's directory without the system following a
// link (a run with root's rights only through directories that no other
// user may change), and every later operation on a path works in the
// directory that walk reached, held open: no path is looked up twice. Failures of the primitives that work on names the
// caller chose (renames, removals, the record) carry the system's cause and
// leave the file and the action to the caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/file_names.h"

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
    /// of its pages: a window that would come from the disk is passed over
    /// on one thread, in order.
    virtual bool windowInMemory() = 0;
    /// Runs `work(job)`, which reads the window's bytes [from, from + count),
    /// on the calling thread; any number of threads may do so at once. A
    /// page of them that cannot be read ends `work` and throws
    /// `code::kDeviceIoError` with the hint that the library changed.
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
    /// regular file; Windows, where nothing is mapped): then `read` is all
    /// there is.
    virtual std::unique_ptr<MappedInput> map() { return nullptr; }
};

class OutputFile {
public:
    /// Closes the file, ignoring any failure; the temporary stays (the board
    /// transaction puts it in place or removes it).
    virtual ~OutputFile() = default;
    virtual void write(const char* bytes, std::size_t count) = 0;
    /// Flushes the content to the disk; the file stays open until it is
    /// destroyed.
    virtual void sync() = 0;

    /// Where the output goes.
    struct Place {
        std::string name;       // as found in the board (the spelling of the directory)
        std::string target;     // the path replaced: the file a link leads to
        std::string temporary;  // the new content; empty for a target written in place
        bool targetExisted = false;
        std::uint64_t newContent = 0;  // the temporary's file index
    };
    virtual const Place& place() const = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// `name` is a plain file name of the current directory, in capitals;
    /// an existing file whose name differs only in ASCII case is found too.
    virtual std::unique_ptr<InputFile> openInput(const std::string& name) = 0;
    /// Checks that the target may be written and makes a new temporary file
    /// beside it, exclusively, named "." + target + ".ry-fg20." + six
    /// letters or digits, that looks like the target: on POSIX its mode and,
    /// where allowed, its owner and group; on Windows its hidden, system and
    /// archive attributes (the replacement brings over its access list). An
    /// output that would be the library or the counter file (a link, a
    /// second name) fails, on POSIX; so does, there, one that is no regular
    /// file (a device, a terminal, a pipe, a socket), except the null
    /// device, which is written in place: `place().temporary` is then
    /// empty. On POSIX the temporary gets the target's access list too. Until the output is
    /// destroyed the run holds the temporary, and on POSIX the target's old
    /// content, against `removeLeftover` of any other run.
    virtual std::unique_ptr<OutputFile> openOutput(const std::string& name) = 0;
    /// The name of the first input opened so far that changed (size or
    /// modification time) since it was opened, or "".
    virtual std::string changedInput() = 0;

    enum class Lock { Taken, None };
    /// Waits, for at most `wait`, until no other run holds the board, and
    /// keeps it until the file system is destroyed; throws
    /// `code::kDeviceUnavailable` when another run keeps it longer. `None` where the file system
    /// has no locks. The lock is the board's directory; where a directory cannot be locked
    /// (Windows) it is a lock on `library`, and without a library `None`.
    /// On POSIX a run with root's rights in a board of another user takes
    /// that user's identity here, before any file of the board is opened,
    /// and a board that others can write (by its bits or its access list)
    /// is refused to it (posix_identity.h).
    virtual Lock lockBoard(const std::string& library, std::chrono::milliseconds wait) = 0;

    /// The path the output `name` would replace (links followed, as
    /// `openOutput` finds it); throws where `openOutput` would.
    virtual std::string targetOf(const std::string& name) = 0;
    /// How this system writes paths: the directory that holds a path, its
    /// last name and the path of an entry in a directory follow from it
    /// (file_names.h).
    virtual PathStyle pathStyle() const = 0;
    /// The names in `directory`; nullopt when it cannot be opened. A
    /// listing that cannot be read to its end is a failure, never a shorter
    /// listing.
    virtual std::optional<std::vector<std::string>> list(const std::string& directory) = 0;
    /// The file index of the regular file `path` names (a link is not
    /// followed): the inode on POSIX, the volume's file index on Windows;
    /// nullopt when there is none.
    virtual std::optional<std::uint64_t> regularFile(const std::string& path) = 0;

    /// What a name of the board holds, as `readFile` finds it.
    struct FileFacts {
        enum class Kind { Regular, Directory, Link, Other };
        Kind kind = Kind::Regular;
        bool ownedByRun = true;       // it belongs to the user the run acts as
        bool othersMayWrite = false;  // users other than its owner may write it
        std::uint64_t size = 0;
    };
    struct FileContent {
        FileFacts facts;
        std::string bytes;  // the content, where it was read
    };
    /// What `path` is, without following a link and without waiting on a
    /// pipe, and, for a regular file of the run's user of at most `limit`
    /// bytes, its whole content; nullopt when there is no such name. Windows
    /// has no owner to compare: every file there counts as the run's.
    virtual std::optional<FileContent> readFile(const std::string& path, std::size_t limit) = 0;
    /// Writes `bytes` to `path`, a file created new (a name that is there,
    /// a link above all, fails it), and makes them durable before it
    /// returns: on POSIX a file of mode 0600, synced; on Windows written
    /// through and flushed.
    virtual void writeFile(const std::string& path, const std::string& bytes) = 0;
    /// Makes the renames and removals of names in `directory` durable. On
    /// Windows it does nothing: every rename there is written through when
    /// it returns, and no call flushes one directory.
    virtual void syncDirectory(const std::string& directory) = 0;

    enum class Swap { Done, NoTarget, Unsupported };
    /// Exchanges the contents of two names in one step; `NoTarget` when `b`
    /// is not there, `Unsupported` where the file system cannot (always on
    /// Windows; on Linux file systems without it).
    virtual Swap exchange(const std::string& a, const std::string& b) = 0;
    enum class Replaced { Kept, Overwritten, NoTarget };
    /// Puts `temporary` in place of `target`, the old content keeping the
    /// name `oldName` (`Kept`); `Overwritten` where the old content could
    /// get no second name (it is gone), `NoTarget` where there was none.
    /// POSIX links the old content to `oldName`, then renames: cut between,
    /// both names hold the old content. Windows replaces in one call that
    /// first moves the old content to `oldName`: cut between, or failing
    /// between, `target` is missing and `oldName` holds it.
    virtual Replaced replaceKeeping(const std::string& temporary, const std::string& target,
                                    const std::string& oldName) = 0;
    /// Renames `from` to `to`, replacing what `to` named.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    /// Removes the name `path`; false when there was no such name.
    virtual bool remove(const std::string& path) = 0;
    /// Removes the regular file `path` (a link is not followed) if it
    /// belongs to the user the run acts as and no living run holds it (see
    /// `openOutput`); false when it stays. Never fails.
    virtual bool removeLeftover(const std::string& path) = 0;

    /// The directory the board's names are looked up in, as the operator
    /// would find it; empty when unknown.
    virtual std::string directory() const { return {}; }
};

/// `work()` as a guarded read of `input` (see GuardedWork): a lambda that
/// takes what it works on by reference or as plain values. One whose
/// captures would need a destructor fails to compile.
template <class Work>
void guarded(MappedInput& input, const char* from, std::size_t count, const Work& work) {
    static_assert(std::is_trivially_destructible_v<Work>,
                  "a guarded read may be left by a jump that runs no destructor");
    input.guardedRead(
        from, count, [](void* p) { (*static_cast<const Work*>(p))(); },
        const_cast<void*>(static_cast<const void*>(&work)));
}

/// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> makeSystemFileSystem();

}  // namespace ry
