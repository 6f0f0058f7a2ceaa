// The file layer on a POSIX system. Each error number of the operating
// system that a file operation meets is turned here into the program's
// error code for that operation (as the rest of platform/ does for its own
// calls; nothing above platform/ sees one).

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "platform/file_checks.h"
#include "platform/file_errors.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/posix_identity.h"
#include "platform/posix_mapping.h"
#include "platform/signals.h"

namespace ry {
namespace {

constexpr PathStyle kStyle = PathStyle::Posix;

using Operation = FileOperation;

int errorCodeFor(int err, Operation op) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return op == Operation::OpenInput ? code::kFileNotFound : code::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
            return code::kPathFileAccessError;
        case EROFS:
        case ETXTBSY:
        case EAGAIN:
            return code::kPermissionDenied;
        case EMFILE:
        case ENFILE:  // no free handle: only opening needs one
            if (op == Operation::OpenInput) return code::kFileNotFound;
            return op == Operation::OpenOutput ? code::kTooManyFiles : code::kDeviceIoError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return writesOutput(op) ? code::kDiskFull : code::kDeviceIoError;
        case EIO:
            return code::kDeviceIoError;
        case ENOMEM:
            return code::kOutOfMemory;
        case ENXIO:
        case ENODEV:
            return code::kDiskNotReady;
        default:
            return unknownCauseCode(op);
    }
}

// The error for the system's failure of `op`, errno telling the cause.
// `file` is the name as found in the board, `target` the path actually
// worked on where that is another (the file a link leads to).
[[noreturn]] void fail(Operation op, const std::string& file, const std::string& action,
                       const std::string& target = {}, Hint hint = Hint::None) {
    const int err = errno;
    throw systemError(op, {errorCodeFor(err, op), std::strerror(err), err == ENOENT, err == EROFS},
                      file, action, target, hint);
}

// Fails as `fail` does, once `fd` is closed.
[[noreturn]] void failClosing(int fd, Operation op, const std::string& file,
                              const std::string& action, const std::string& target = {}) {
    const int err = errno;
    close(fd);
    errno = err;
    fail(op, file, action, target);
}

#if defined(RY_HAVE_RENAMEAT2)
int exchangeNames(const std::string& a, const std::string& b) {
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}
#else
int exchangeNames(const std::string&, const std::string&) {
    errno = ENOSYS;
    return -1;
}
#endif

// Calls `each` with the name of every entry of `dir`, which it closes. A
// failure to read the directory is one, never its end: the run fails with
// it, on behalf of `file`, saying `action`.
template <class Each>
void forEachEntry(DIR* dir, const std::string& file, const char* action, Each each) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        each(entry->d_name);
    }
    const int err = errno;
    closedir(dir);
    errno = err;
    if (err != 0) fail(Operation::Read, file, action);
}

// Names are found the way the program's home system finds them, ignoring
// case (file_names.h); the name spelt exactly is there without a listing.
std::string resolveName(const std::string& upper) {
    struct stat st;
    if (lstat(upper.c_str(), &st) == 0) return upper;
    SpellingChoice spelling(upper);
    if (DIR* dir = opendir(".")) {
        forEachEntry(dir, upper, "cannot list its directory",
                     [&](const char* name) { spelling.consider(name); });
    }
    return spelling.chosen();
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
}

std::string shownDirectory(const std::string& dir) {
    return ry::shownDirectory(dir, currentDirectory(), kStyle);
}

// The content of the link at `at`; none, errno telling why, where it is no
// link (EINVAL), is not there (ENOENT) or cannot be read.
std::optional<std::string> linkContent(const std::string& at) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

// The file a target leads to (file_names.h). A name that is no link, or not
// there yet, is the target itself. A run with root's rights goes only
// through directories that are root's alone.
std::string followLinks(const std::string& path, const std::string& name) {
    LinkWalk walk = walkLinks(path, [&](const std::string& at) -> std::optional<std::string> {
        checkReachedByRoot(name, at);
        std::optional<std::string> content = linkContent(at);
        if (content || errno == EINVAL || errno == ENOENT) return content;
        fail(Operation::OpenOutput, name, "cannot read the link", at);
    });
    if (!walk.loops) return walk.path;
    errno = ELOOP;
    fail(Operation::OpenOutput, name, "cannot follow the link", walk.path);
}

mode_t creationMode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Makes the renames in `dir` durable.
void syncDirectory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(Operation::OpenOutput, "", "cannot open the directory " + shownDirectory(dir));
    if (fsync(fd) != 0 && errno != EINVAL) {
        failClosing(fd, Operation::Sync, "", "cannot sync the directory " + shownDirectory(dir));
    }
    close(fd);
}

class PosixInputFile : public InputFile {
public:
    PosixInputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    std::string foundName() const override { return name_; }
    ~PosixInputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void close() override {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(Operation::Read, name_, "cannot close");
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            stopIfSignalled();
            ssize_t n = ::read(fd_, buffer, capacity);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) fail(Operation::Read, name_, "cannot read");
        }
    }

    std::unique_ptr<MappedInput> map() override { return mapPosixFile(fd_); }

private:
    int fd_;
    std::string name_;
};

class PosixOutputFile : public OutputFile {
public:
    // `oldContent`: the target's old content, open and held, or -1.
    PosixOutputFile(int fd, Place place, int oldContent = -1)
        : fd_(fd), oldContent_(oldContent), place_(std::move(place)) {
        struct stat st;
        if (!place_.temporary.empty() && fstat(fd_, &st) == 0) place_.newContent = st.st_ino;
    }
    ~PosixOutputFile() override {
        if (fd_ >= 0) close(fd_);
        if (oldContent_ >= 0) close(oldContent_);
    }

    void write(const char* bytes, std::size_t count) override {
        const bool written = writeAll(bytes, count, [&](const char* from, std::size_t left) {
            const ssize_t n = ::write(fd_, from, left);
            if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
            if (errno != EINTR) fail(Operation::Write, place_.name, writeAction(), place_.target);
            return std::optional<std::size_t>();
        });
        if (!written) throw nothingWritten(place_.name, writeAction());
    }

    // The file stays open, and so held, until the output is destroyed.
    void sync() override {
        if (place_.temporary.empty()) return;
        stopIfSignalled();
        if (fsync(fd_) != 0) fail(Operation::Sync, place_.name, "cannot sync", place_.target);
    }

    const Place& place() const override { return place_; }

private:
    std::string writeAction() const {
        return place_.temporary.empty()
                   ? std::string("cannot write")
                   : temporaryAction(shownDirectory(directoryOf(place_.target, kStyle)));
    }

    int fd_;
    int oldContent_;
    Place place_;
};

FileSystem::FileFacts factsOf(const struct stat& st) {
    using Kind = FileSystem::FileFacts::Kind;
    const Kind kind = S_ISREG(st.st_mode)   ? Kind::Regular
                      : S_ISDIR(st.st_mode) ? Kind::Directory
                      : S_ISLNK(st.st_mode) ? Kind::Link
                                            : Kind::Other;
    return {kind, st.st_uid == geteuid(), (st.st_mode & (S_IWGRP | S_IWOTH)) != 0,
            static_cast<std::uint64_t>(st.st_size)};
}

FileStamp stampOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Opens a target that is no regular file to write it in place; a pipe
// nobody reads is a device that is not ready.
std::unique_ptr<OutputFile> openInPlace(const std::string& found, const std::string& target) {
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(Operation::OpenOutput, found, "cannot open", target);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixOutputFile>(fd, OutputFile::Place{found, target, "", true, 0});
}

// Fails unless the existing regular file `target` may be written.
void checkWritable(const std::string& found, const std::string& target, const struct stat& st) {
    // A file without any write permission is read-only, for root too.
    if ((st.st_mode & 0222) == 0) {
        throw replaceRefused(found, target, kReadOnly);
    }
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) {
        // Typically made by root in a board that a root run works in as its
        // owner (a counter file typed in root's shell).
        const Hint hint =
            errno == EACCES && st.st_uid != geteuid() ? Hint::FileOfAnotherUser : Hint::None;
        fail(Operation::OpenOutput, found, "cannot open for writing", target, hint);
    }
    close(probe);
}

// A run holds what it keeps beside a target with a shared lock on the open
// file; a sweep removes only what it can lock alone. Where the file system
// has no such locks, nothing is held, and the sweep leaves everything.
bool hold(int fd) {
    return flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool sameFile(int fd, const std::string& path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A temporary of the program's own naming beside `target`, made exclusively
// and held from the start. A sweep of another board that took it between
// its making and its holding has removed its name: another one is made.
std::string makeTemporary(const std::string& found, const std::string& target, int& fd) {
    const std::string dir = directoryOf(target, kStyle);
    for (int attempt = 0;; ++attempt) {
        std::string pattern = temporaryBeside<char>(target, kRandomPattern, kStyle);
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            const bool refused = errno == EACCES || errno == EPERM;
            fail(Operation::OpenOutput, found, temporaryAction(shownDirectory(dir)), target,
                 refused ? Hint::DirectoryNotWritable : Hint::None);
        }
        if (hold(fd) && sameFile(fd, pattern)) return pattern;
        close(fd);
        if (attempt == 8) {
            throw RunError(code::kPermissionDenied, found, temporaryAction(shownDirectory(dir)),
                           "another program keeps removing it")
                .withTarget(target == found ? std::string() : target);
        }
    }
}

// The target's old content, open and held, so that no sweep removes it
// while it is kept under another name; -1 where it is no longer the target.
int holdOldContent(const std::string& found, const std::string& target, const struct stat& old) {
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) fail(Operation::OpenInput, found, "cannot open", target);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino ||
        !hold(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A new temporary beside `target`, with the old file's permissions and,
// where allowed, its owner and group; for a file created anew what a plain
// create gives.
std::unique_ptr<OutputFile> openTemporary(const std::string& found, const std::string& target,
                                          const struct stat* old) {
    const std::string action = temporaryAction(shownDirectory(directoryOf(target, kStyle)));
    // The old content first: a failure then leaves nothing to remove.
    const int oldContent = old != nullptr ? holdOldContent(found, target, *old) : -1;
    int fd = -1;
    std::string pattern;
    try {
        pattern = makeTemporary(found, target, fd);
    } catch (const RunError&) {
        if (oldContent >= 0) close(oldContent);
        throw;
    }
    auto file = std::make_unique<PosixOutputFile>(
        fd, OutputFile::Place{found, target, pattern, old != nullptr, 0}, oldContent);
    if (old != nullptr && fchown(fd, old->st_uid, old->st_gid) != 0) {
        [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    if (fchmod(fd, old != nullptr ? (old->st_mode & 07777) : creationMode()) != 0) {
        const int err = errno;
        file.reset();
        unlink(pattern.c_str());
        errno = err;
        fail(Operation::OpenOutput, found, action, target);
    }
    return file;
}

class PosixFileSystem : public FileSystem {
public:
    ~PosixFileSystem() override {
        if (lock_ >= 0) close(lock_);
    }

    std::string directory() const override { return currentDirectory(); }

    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        stopIfSignalled();
        const std::string path = resolveName(name);
        // A root run reads nothing through a link another user could change
        // (the others' runs leave that to the system). A link that cannot be
        // followed fails at the opening, as in any run.
        if (geteuid() == 0) {
            walkLinks(path, [&](const std::string& at) {
                checkReachedByRoot(path, at);
                return linkContent(at);
            });
        }
        // Not blocking on a pipe without a writer: only a plain file is read.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            // A link that leads nowhere names where it leads.
            const int err = errno;
            std::string target;
            try {
                target = followLinks(path, path);
            } catch (const RunError&) {
            }
            errno = err;
            fail(Operation::OpenInput, path, "cannot open", target);
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            failClosing(fd, Operation::OpenInput, path, "cannot open");
        }
        if (!S_ISREG(st.st_mode)) {
            close(fd);
            throw RunError(code::kPathFileAccessError, path, "cannot open",
                           S_ISDIR(st.st_mode) ? kIsDirectory : kNotRegular);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto file = std::make_unique<PosixInputFile>(fd, path);
        inputs_.push_back({path, stampOf(st)});
        return file;
    }

    std::unique_ptr<OutputFile> openOutput(const std::string& name) override {
        stopIfSignalled();
        const std::string found = resolveName(name);
        const std::string target = followLinks(found, found);
        struct stat st;
        const bool exists = stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) fail(Operation::OpenOutput, found, "cannot open", target);
        if (exists && S_ISDIR(st.st_mode)) {
            throw replaceRefused(found, target, kIsDirectory);
        }
        if (exists && !S_ISREG(st.st_mode)) return openInPlace(found, target);
        if (exists) {
            // A bulletin in place of the library or the counter file would
            // destroy the board: a link, or a second name of the same file,
            // is refused before anything is written.
            const std::string input = inputAt(inputs_, found, static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino));
            if (!input.empty()) throw outputIsInput(found, target, input);
            checkWritable(found, target, st);
        }
        return openTemporary(found, target, exists ? &st : nullptr);
    }

    std::string changedInput() override {
        return firstChangedInput(inputs_, [](const std::string& path) -> std::optional<FileStamp> {
            struct stat now;
            if (stat(path.c_str(), &now) != 0) return std::nullopt;
            return stampOf(now);
        });
    }

    // The directory of the board: the program never replaces it, and it is
    // the board's alone (a library may be shared by several boards, and an
    // editor may replace it).
    Lock lockBoard(const std::string&, std::chrono::milliseconds wait) override {
        lock_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_ < 0) {
            fail(Operation::OpenInput, shownDirectory("."), "cannot open the board directory");
        }
        const std::string board = shownDirectory(".");
        // Before any file of the board is opened.
        actForBoardOwner(lock_, board);
        struct Attempts {
            int fd;
            const std::string& board;
            std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
            LockTry tryLock() {
                if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::Taken;
                const int err = errno;
                // A file system without locks (some network ones).
                if (err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL ||
                    err == EBADF) {
                    return LockTry::NoLocks;
                }
                if (err == EWOULDBLOCK || err == EINTR) return LockTry::Busy;
                fail(Operation::OpenInput, board, "cannot lock the board directory");
            }
            std::chrono::steady_clock::duration elapsed() const {
                return std::chrono::steady_clock::now() - started;
            }
            void pause(std::chrono::milliseconds ms) {
                const timespec slept{0, static_cast<long>(ms.count()) * 1'000'000L};
                nanosleep(&slept, nullptr);
            }
        } attempts{lock_, board};
        const Lock lock = waitForLock(attempts, wait, board, "cannot lock the board directory");
        if (lock == Lock::None) {
            close(lock_);
            lock_ = -1;
        }
        return lock;
    }

    std::string targetOf(const std::string& name) override {
        return followLinks(resolveName(name), name);
    }
    PathStyle pathStyle() const override { return kStyle; }

    std::optional<std::vector<std::string>> list(const std::string& directory) override {
        DIR* listing = opendir(directory.c_str());
        if (listing == nullptr) return std::nullopt;
        std::vector<std::string> names;
        forEachEntry(listing, directory, "cannot list it",
                     [&](const char* name) { names.emplace_back(name); });
        return names;
    }

    std::optional<std::uint64_t> regularFile(const std::string& path) override {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_ino);
    }

    std::optional<FileContent> readFile(const std::string& path, std::size_t limit) override {
        // Asked without a descriptor first: where there is no such file, a
        // run short of descriptors fails at a file it really opens.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return std::nullopt;
            fail(Operation::OpenInput, "", "");
        }
        FileContent read{factsOf(st), ""};
        if (!contentWanted(read.facts, limit)) return read;
        // Judged again on what was opened: the name may lead elsewhere now.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) return std::nullopt;
            if (errno == ELOOP) return FileContent{{FileFacts::Kind::Link}, ""};
            fail(Operation::OpenInput, "", "");
        }
        if (fstat(fd, &st) != 0) {
            failClosing(fd, Operation::OpenInput, "", "");
        }
        if (!S_ISREG(st.st_mode)) {
            close(fd);
            return FileContent{factsOf(st), ""};
        }
        read.facts = factsOf(st);
        readUpTo(read, limit, [&](char* buffer, std::size_t capacity) {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, capacity);
                if (n >= 0) return static_cast<std::size_t>(n);
                if (errno == EINTR) continue;
                failClosing(fd, Operation::Read, "", "");
            }
        });
        close(fd);
        return read;
    }

    void writeFile(const std::string& path, const std::string& bytes) override {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) fail(Operation::OpenOutput, "", "");
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        bool written = true;
        while (left > 0 && written) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (n > 0) {
                p += n;
                left -= static_cast<std::size_t>(n);
            } else if (n == 0) {
                errno = ENOSPC;
            }
        }
        if (!written || fsync(fd) != 0) {
            failClosing(fd, Operation::Write, "", "");
        }
        if (close(fd) != 0 && errno != EINTR) fail(Operation::Write, "", "");
    }

    void syncDirectory(const std::string& directory) override { ry::syncDirectory(directory); }

    Swap exchange(const std::string& a, const std::string& b) override {
        if (exchangeNames(a, b) == 0) return Swap::Done;
        if (errno == ENOENT) return Swap::NoTarget;
        if (errno == EINVAL || errno == ENOSYS) return Swap::Unsupported;
        fail(Operation::Rename, "", "");
    }

    // The old content keeps a second name, where links are to be had, while
    // the new one is renamed over the target.
    Replaced replaceKeeping(const std::string& temporary, const std::string& target,
                            const std::string& oldName) override {
        const bool linked = link(target.c_str(), oldName.c_str()) == 0;
        const bool absent = !linked && errno == ENOENT;
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const int err = errno;
            if (linked) unlink(oldName.c_str());
            errno = err;
            fail(Operation::Rename, "", "");
        }
        return linked ? Replaced::Kept : absent ? Replaced::NoTarget : Replaced::Overwritten;
    }

    void rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) fail(Operation::Rename, "", "");
    }

    bool remove(const std::string& path) override {
        if (unlink(path.c_str()) == 0) return true;
        if (errno == ENOENT) return false;
        fail(Operation::OpenOutput, "", "");
    }

    // Locked alone while its name goes: a run that holds the file, or makes
    // a temporary of this name now, is told apart.
    bool removeLeftover(const std::string& path) override {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat st;
        const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                             flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path) &&
                             unlink(path.c_str()) == 0;
        close(fd);
        return removed;
    }

private:
    std::vector<OpenedInput> inputs_;
    int lock_ = -1;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace ry
