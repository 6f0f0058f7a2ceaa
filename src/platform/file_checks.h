#pragma once
// What the file layers of both systems decide about the files they open,
// apart from the calls that open them: whether an input changed while the
// run read it, whether an output would be an input under another name, who
// besides a file's owner may write it, how much of a small file is read,
// and how long a run tries for the board's lock. Free of any system call (an OS-free file of platform/): each system
// passes in its own calls' results, and these are tested without a file
// system.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_errors.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace ry {

/// A file's identity and the state of its content, as far as a system tells
/// them; a field the system does not tell is 0 in every stamp of it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;          // in the system's own units
    std::int64_t modifiedFraction = 0;  // below them (nanoseconds on POSIX)
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// An input as it was when it was opened.
struct OpenedInput {
    std::string name;  // as found in the board
    FileStamp stamp;
};

/// The name of the first input whose file is not as it was opened (changed,
/// replaced, or gone: `stampNow(name)` is nullopt), or "".
template <class StampNow>
std::string firstChangedInput(const std::vector<OpenedInput>& inputs, StampNow stampNow) {
    for (const OpenedInput& input : inputs) {
        const std::optional<FileStamp> now = stampNow(input.name);
        if (!now || !(*now == input.stamp)) return input.name;
    }
    return "";
}

/// The input, other than the name `found` itself, whose file is the one on
/// `device` with `index`: an output written there would destroy what the
/// run reads. "" for none.
std::string inputAt(const std::vector<OpenedInput>& inputs, const std::string& found,
                    std::uint64_t device, std::uint64_t index);

/// Who, besides the owner of a file or directory, may write it; for a
/// directory, that is who may put, rename or remove its entries.
struct OtherWriter {
    enum class Kind {
        None,         // its owner alone (and root and root's group, which are trusted)
        EveryUser,    // the bits or the entry for all other users
        OwningGroup,  // the users of the file's own group (`id` is that group)
        User,         // a user named by the access list (`id`)
        Group,        // a group named by the access list (`id`)
        Unreadable,   // an access list the program cannot read: trusted by no one
    };
    Kind kind = Kind::None;
    std::uint32_t id = 0;
    friend bool operator==(const OtherWriter&, const OtherWriter&) = default;
};

/// Who besides `owner` may write a POSIX file of that owner and `group`
/// with permission bits `mode`. `accessList` is the file's access list as
/// the system stores it (the extended attribute "system.posix_acl_access":
/// a little-endian 32-bit version 2, then per entry a 16-bit tag, 16-bit
/// permissions and a 32-bit id); nullopt where the file has none, and the
/// bits then say it all. With an access list the group bits are only its
/// mask: the entries decide, each named user or group through the mask.
/// Root (user 0) and root's group (group 0) are trusted, as the system's
/// own.
OtherWriter otherWriter(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                        const std::optional<std::string>& accessList);

/// Reads a small file's content through `readSome(buffer, capacity)` (the
/// count read, 0 at the end) until its end, or until more than `limit`
/// bytes came: then no content is kept and `facts.size` is the count read.
template <class ReadSome>
void readUpTo(FileSystem::FileContent& content, std::size_t limit, ReadSome readSome) {
    char buffer[4096];
    while (content.bytes.size() <= limit) {
        const std::size_t n = readSome(buffer, sizeof buffer);
        if (n == 0) break;
        content.bytes.append(buffer, n);
    }
    if (content.bytes.size() > limit) {
        content.facts.size = content.bytes.size();
        content.bytes.clear();
    }
}

/// Whether `readFile` reads the content of what it found: a regular file of
/// the run's user within the limit; anything else is judged by its facts.
bool contentWanted(const FileSystem::FileFacts& facts, std::size_t limit);

/// Writes `count` bytes through `writeSome(bytes, count)`, which writes
/// some of them and returns how many (nullopt where the system was
/// interrupted before it wrote any), and throws for a failure. A noted
/// signal ends the writing before each call. False where a call wrote
/// nothing: the disk takes no more.
template <class WriteSome>
bool writeAll(const char* bytes, std::size_t count, WriteSome writeSome) {
    while (count > 0) {
        stopIfSignalled();
        const std::optional<std::size_t> n = writeSome(bytes, count);
        if (!n) continue;
        if (*n == 0) return false;
        bytes += *n;
        count -= *n;
    }
    return true;
}

/// What one try for the board's lock found.
enum class LockTry { Taken, Busy, NoLocks };

/// The pause before the next try for the lock after one of `pause`: from 1
/// ms doubled up to 20 ms, so that a short wait is short and a long one
/// costs little.
std::chrono::milliseconds nextLockPause(std::chrono::milliseconds pause);

/// Tries for the board's lock until it is taken, or fails with
/// `boardHeld(place, action, wait)` once `wait` has passed. `attempts` is
/// the system's: `tryLock()` tries once (and throws for any failure but
/// another run's holding); `elapsed()` is the time since the first try;
/// `pause(ms)` waits between tries. A signal noted during a pause ends the
/// wait. `None` where the file system has no locks.
template <class Attempts>
FileSystem::Lock waitForLock(Attempts& attempts, std::chrono::milliseconds wait,
                             const std::string& place, const std::string& action) {
    std::chrono::milliseconds pause{1};
    for (;;) {
        switch (attempts.tryLock()) {
            case LockTry::Taken:
                return FileSystem::Lock::Taken;
            case LockTry::NoLocks:
                return FileSystem::Lock::None;
            case LockTry::Busy:
                break;
        }
        if (attempts.elapsed() >= wait) throw boardHeld(place, action, wait);
        attempts.pause(pause);
        stopIfSignalled();
        pause = nextLockPause(pause);
    }
}

}  // namespace ry
