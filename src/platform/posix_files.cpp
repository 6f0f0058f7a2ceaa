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

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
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

// A directory is opened to walk through it only: where the system has
// descriptors that merely name a file, without the right to read it, the
// walk needs no more than the system's own lookup does.
#if defined(O_PATH)
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

#if defined(RY_HAVE_RENAMEAT2)
int exchangeNames(int dir, const std::string& a, const std::string& b) {
    return renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE);
}
#else
int exchangeNames(int, const std::string&, const std::string&) {
    errno = ENOSYS;
    return -1;
}
#endif

// An open file descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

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

// The listing of the directory open as `dir`, on a descriptor of its own;
// nullptr where it cannot be opened.
DIR* openListing(int dir) {
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) close(fd);
    return listing;
}

// Names are found the way the program's home system finds them, ignoring
// case (file_names.h); the name spelt exactly is there without a listing.
std::string resolveName(int board, const std::string& upper) {
    struct stat st;
    if (fstatat(board, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return upper;
    SpellingChoice spelling(upper);
    if (DIR* dir = openListing(board)) {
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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A walk along a path, a name at a time, each opened relative to the
// directory before it and never through a link: the walk reads the links
// itself, judges every step (file_names.h), and ends with the directory
// that holds the last name, open. What it reached can then be worked on
// without looking any name up again.
class PathWalk {
public:
    // `found` is the board's name the walk is for, `op` what the run does
    // with what it reaches (for the words of a failure).
    PathWalk(int board, std::string found, Operation op)
        : board_(board), found_(std::move(found)), op_(op), asRoot_(geteuid() == 0) {}

    // Walks `path`, relative to the board's directory, to its last name.
    void along(const std::string& path);

    int directory() const { return held_.get() >= 0 ? held_.get() : board_; }
    // The directory reached, where the walk opened it (not the board's).
    Descriptor takeDirectory() { return std::move(held_); }
    const std::string& last() const { return last_; }
    // The path the walk led to, links followed: as a link's content is
    // read, from the link's own directory.
    const std::string& target() const { return target_; }

private:
    void putFirst(std::string_view path);
    void enter(const std::string& name, const struct stat& st);
    void startAtRoot();
    void follow(const std::string& name, bool last);
    WalkStep stepAt(const std::string& name, struct stat& st, bool last);
    void judgeDirectory();
    [[noreturn]] void failAt(int err, const std::string& action);
    [[noreturn]] void failOnTheWay(int err);

    int board_;
    std::string found_;
    Operation op_;
    bool asRoot_;
    Descriptor held_;
    std::string where_ = ".";  // the directory reached, as the operator reads it
    std::string last_;
    std::string target_;
    std::deque<std::string> names_;
    int links_ = 0;
    // What is known of the directory reached (a root run's judgement).
    bool judged_ = false;
    bool rootsAlone_ = false;
    bool rootsSticky_ = false;
    std::string cause_;  // why it is not root's alone
};

// The names of `path` go first, before the rest of the walk. A final "."
// stays: the walk is then for a directory.
void PathWalk::putFirst(std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string_view part = path.substr(from, slash - from);
        if (!part.empty() && (part != "." || slash == path.size())) parts.emplace_back(part);
        from = slash + 1;
    }
    names_.insert(names_.begin(), parts.begin(), parts.end());
}

void PathWalk::along(const std::string& path) {
    target_ = path;
    // Named only in a root run's refusals, as the operator would find it.
    if (asRoot_) where_ = currentDirectory();
    if (path.starts_with('/')) startAtRoot();
    putFirst(path);
    if (names_.empty()) names_.emplace_back(".");
    while (!names_.empty()) {
        const std::string name = names_.front();
        names_.pop_front();
        const bool last = names_.empty();
        struct stat st;
        const WalkStep step = stepAt(name, st, last);
        switch (judgeStep(step)) {
            case StepVerdict::Enter:
                enter(name, st);
                break;
            case StepVerdict::Follow:
                follow(name, last);
                break;
            case StepVerdict::Arrive:
                last_ = name;
                return;
            case StepVerdict::Refuse:
                throw RunError(code::kPathFileAccessError, found_,
                               "cannot follow the link as root into " + shownDirectory(where_),
                               cause_)
                    .withTarget(target_ == found_ ? std::string() : target_)
                    .withHint(Hint::LinkOutOfRootsHands);
            case StepVerdict::NotThere:
                failOnTheWay(ENOENT);
            case StepVerdict::NotDirectory:
                failOnTheWay(ENOTDIR);
            case StepVerdict::Loop:
                failAt(ELOOP,
                       op_ == Operation::OpenInput ? "cannot open" : "cannot follow the link");
        }
    }
}

// The facts of the step to `name` in the directory reached; `st` its status.
WalkStep PathWalk::stepAt(const std::string& name, struct stat& st, bool last) {
    WalkStep step;
    step.asRoot = asRoot_;
    step.last = last;
    step.links = links_;
    if (fstatat(directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) failAt(errno, "cannot open");
        step.entry = EntryKind::Missing;
    } else {
        step.entry = S_ISDIR(st.st_mode)   ? EntryKind::Directory
                     : S_ISLNK(st.st_mode) ? EntryKind::Link
                                           : EntryKind::Other;
        step.entryIsRoots = st.st_uid == 0;
    }
    if (asRoot_) {
        judgeDirectory();
        step.rootsAlone = rootsAlone_;
        step.rootsSticky = rootsSticky_;
    }
    return step;
}

// Who besides root may change the entries of the directory reached.
void PathWalk::judgeDirectory() {
    if (judged_) return;
    struct stat st;
    if (fstat(directory(), &st) != 0) failAt(errno, "cannot open");
    cause_ = st.st_uid != 0 ? userCalled(st.st_uid) + " owns it" : othersWhoWrite(directory(), st);
    rootsAlone_ = cause_.empty();
    rootsSticky_ = st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
    judged_ = true;
}

// Into the directory `name`, which must still be the one judged as `st`.
void PathWalk::enter(const std::string& name, const struct stat& st) {
    Descriptor next(openat(directory(), name.c_str(), kWalkFlags));
    struct stat opened;
    if (next.get() < 0) failAt(errno == ELOOP ? ENOTDIR : errno, "cannot open");
    if (fstat(next.get(), &opened) != 0) failAt(errno, "cannot open");
    if (!sameFile(opened, st)) failAt(EAGAIN, "cannot open");
    held_ = std::move(next);
    judged_ = false;
    if (name != "..") {
        where_ = where_ == "/" ? "/" + name : pathIn(where_, name, kStyle);
    } else if (where_ == "." || baseNameOf(where_, kStyle) == "..") {
        where_ = pathIn(where_, name, kStyle);
    } else {
        where_ = directoryOf(where_, kStyle);
    }
}

// The root is found by going up from the board's directory until a
// directory is its own parent, not by its name: it is then the root the
// board's own names lead to, whatever an emulator that gives the program a
// root of its own (qemu's sysroot) makes of the name "/".
void PathWalk::startAtRoot() {
    Descriptor at(openat(board_, ".", kWalkFlags));
    for (;;) {
        if (at.get() < 0) failAt(errno, "cannot open");
        Descriptor parent(openat(at.get(), "..", kWalkFlags));
        struct stat here, above;
        if (parent.get() < 0 || fstat(at.get(), &here) != 0 || fstat(parent.get(), &above) != 0) {
            failAt(errno, "cannot open");
        }
        if (sameFile(here, above)) break;
        at = std::move(parent);
    }
    held_ = std::move(at);
    where_ = "/";
    judged_ = false;
}

// Along the link `name`: its content is walked from the directory that
// holds it, or from the root. The link that is the last name leads to a
// new target.
void PathWalk::follow(const std::string& name, bool last) {
    char buf[PATH_MAX];
    const ssize_t n = readlinkat(directory(), name.c_str(), buf, sizeof buf - 1);
    if (n < 0) failAt(errno, "cannot read the link");
    const std::string content(buf, static_cast<std::size_t>(n));
    ++links_;
    if (last) target_ = linkDestination(target_, content);
    if (content.starts_with('/')) startAtRoot();
    putFirst(content);
    if (names_.empty()) names_.emplace_back(".");
}

[[noreturn]] void PathWalk::failAt(int err, const std::string& action) {
    errno = err;
    fail(op_, found_, action, target_);
}

// A name on the way that is missing, or no directory: for an output, where
// its temporary cannot be written.
[[noreturn]] void PathWalk::failOnTheWay(int err) {
    if (op_ == Operation::OpenInput) failAt(err, "cannot open");
    failAt(err, temporaryAction(shownDirectory(directoryOf(target_, kStyle))));
}

mode_t creationMode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A name in a directory that a walk reached and the file system keeps open.
struct Reached {
    int directory = -1;
    std::string last;
    std::string target;  // the path, as the operator reads it
};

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
        if (::close(fd) != 0 && errno != EINTR) fail(Operation::CloseInput, name_, "cannot close");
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

// What `st` is; `fd`, where it is open, tells its access list too.
FileSystem::FileFacts factsOf(const struct stat& st, int fd = -1) {
    using Kind = FileSystem::FileFacts::Kind;
    const Kind kind = S_ISREG(st.st_mode)   ? Kind::Regular
                      : S_ISDIR(st.st_mode) ? Kind::Directory
                      : S_ISLNK(st.st_mode) ? Kind::Link
                                            : Kind::Other;
    const std::optional<std::string> list = fd >= 0 ? accessListOf(fd) : std::nullopt;
    const bool othersWrite =
        otherWriter(st.st_uid, st.st_gid, st.st_mode, list).kind != OtherWriter::Kind::None;
    return {kind, st.st_uid == geteuid(), othersWrite, static_cast<std::uint64_t>(st.st_size)};
}

FileStamp stampOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The device that swallows what is written to it: the one output that may
// be no regular file (a bulletin switched off).
bool isNullDevice(const struct stat& st) {
    struct stat null;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           null.st_rdev == st.st_rdev;
}

// Why an output that is neither a regular file nor a directory is not
// written: a terminal or another device would take the bulletin's bytes as
// commands, a pipe or a socket hands them to another program.
const char* notRegularCause(const struct stat& st) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kIsDevice;
    if (S_ISFIFO(st.st_mode)) return kIsPipe;
    if (S_ISSOCK(st.st_mode)) return kIsSocket;
    return kNotRegular;
}

// Opens the null device that `at` names, to write it in place.
std::unique_ptr<OutputFile> openNullDevice(const std::string& found, const Reached& at) {
    const int fd = openat(at.directory, at.last.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) fail(Operation::OpenOutput, found, "cannot open", at.target);
    struct stat st;
    if (fstat(fd, &st) != 0 || !isNullDevice(st)) {
        close(fd);
        throw replaceRefused(found, at.target, kIsDevice);
    }
    return std::make_unique<PosixOutputFile>(fd, OutputFile::Place{found, at.target, "", true, 0});
}

// Fails unless the existing regular file `at` names may be written.
void checkWritable(const std::string& found, const Reached& at, const struct stat& st) {
    // A file without any write permission is read-only, for root too.
    if ((st.st_mode & 0222) == 0) {
        throw replaceRefused(found, at.target, kReadOnly);
    }
    int probe =
        openat(at.directory, at.last.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (probe < 0) {
        // Typically made by root in a board that a root run works in as its
        // owner (a counter file typed in root's shell).
        const Hint hint =
            errno == EACCES && st.st_uid != geteuid() ? Hint::FileOfAnotherUser : Hint::None;
        fail(Operation::OpenOutput, found, "cannot open for writing", at.target, hint);
    }
    close(probe);
}

// A run holds what it keeps beside a target with a shared lock on the open
// file; a sweep removes only what it can lock alone. Where the file system
// has no such locks, nothing is held, and the sweep leaves everything.
bool hold(int fd) {
    return flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool sameFile(int fd, int dir, const std::string& name) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 &&
           fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

// Six letters and digits no other run is likely to pick.
std::string randomName() {
    static std::mt19937_64 bits{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                static_cast<std::uint64_t>(getpid())};
    return randomPart(bits());
}

// A temporary of the program's own naming beside the target `at` names,
// made exclusively and held from the start. A sweep of another board that
// took it between its making and its holding has removed its name: another
// one is made.
std::string makeTemporary(const std::string& found, const Reached& at, int& fd) {
    const std::string action = temporaryAction(shownDirectory(directoryOf(at.target, kStyle)));
    for (int attempt = 0, taken = 0;; ++attempt) {
        const std::string random = randomName();
        const std::string name = temporaryBeside<char>(at.last, random, kStyle);
        fd = openat(at.directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno == EEXIST && ++taken < 100) continue;
        if (fd < 0) {
            const bool refused = errno == EACCES || errno == EPERM;
            fail(Operation::OpenOutput, found, action, at.target,
                 refused ? Hint::DirectoryNotWritable : Hint::None);
        }
        if (hold(fd) && sameFile(fd, at.directory, name)) {
            return temporaryBeside<char>(at.target, random, kStyle);
        }
        close(fd);
        if (attempt == 8) {
            throw RunError(code::kPermissionDenied, found, action,
                           "another program keeps removing it")
                .withTarget(at.target == found ? std::string() : at.target);
        }
    }
}

// The target's old content, open and held, so that no sweep removes it
// while it is kept under another name; -1 where it is no longer the target.
int holdOldContent(const std::string& found, const Reached& at, const struct stat& old) {
    const int fd =
        openat(at.directory, at.last.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) fail(Operation::OpenInput, found, "cannot open", at.target);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !sameFile(opened, old) || !hold(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

#if defined(__linux__)
// The labels of the security modules, which say who may do what with a
// file beside its access list; brought over where they can be.
constexpr const char* kSecurityLabels[] = {"security.selinux", "security.SMACK64"};

// Gives the file open as `to` the access list and the security labels of
// `from`. Only the access list is required to come over: without it, users
// the list let read the old content could not read the new one. False,
// errno telling why, where it did not.
bool copyPermissionAttributes(int from, int to) {
    if (const std::optional<std::string> list = accessListOf(from)) {
        if (list->empty()) {
            errno = EIO;
            return false;
        }
        if (fsetxattr(to, kAccessListAttribute, list->data(), list->size(), 0) != 0) {
            return false;
        }
    }
    for (const char* name : kSecurityLabels) {
        std::string value(4096, '\0');
        const ssize_t n = fgetxattr(from, name, value.data(), value.size());
        if (n >= 0) fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0);
    }
    return true;
}
#else
bool copyPermissionAttributes(int, int) {
    return true;
}
#endif

// Gives the new temporary `fd` the old file's permissions (mode, access
// list) and, where allowed, its owner and group; a file created anew what a
// plain create gives. False, errno telling why, where it cannot.
bool takePermissions(int fd, const struct stat* old, int oldContent) {
    if (old != nullptr && fchown(fd, old->st_uid, old->st_gid) != 0) {
        [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    if (fchmod(fd, old != nullptr ? (old->st_mode & 07777) : creationMode()) != 0) return false;
    return oldContent < 0 || copyPermissionAttributes(oldContent, fd);
}

// A new temporary beside the target `at` names, that looks like the old file.
std::unique_ptr<OutputFile> openTemporary(const std::string& found, const Reached& at,
                                          const struct stat* old) {
    // The old content first: a failure then leaves nothing to remove.
    const int oldContent = old != nullptr ? holdOldContent(found, at, *old) : -1;
    int fd = -1;
    std::string temporary;
    try {
        temporary = makeTemporary(found, at, fd);
    } catch (const RunError&) {
        if (oldContent >= 0) close(oldContent);
        throw;
    }
    auto file = std::make_unique<PosixOutputFile>(
        fd, OutputFile::Place{found, at.target, temporary, old != nullptr, 0}, oldContent);
    if (!takePermissions(fd, old, oldContent)) {
        const int err = errno;
        file.reset();
        unlinkat(at.directory, baseNameOf(temporary, kStyle).c_str(), 0);
        errno = err;
        fail(Operation::OpenOutput, found,
             temporaryAction(shownDirectory(directoryOf(at.target, kStyle))), at.target);
    }
    return file;
}

// Writes all of `bytes` to `fd`; false, errno telling why, where it cannot.
bool writeWhole(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

class PosixFileSystem : public FileSystem {
public:
    std::string directory() const override { return currentDirectory(); }

    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        stopIfSignalled();
        const std::string path = resolveName(board(), name);
        // Not following a last name that became a link, and not blocking on
        // a pipe without a writer: only a plain file is read.
        const Reached& at = reach(path, Operation::OpenInput);
        int fd =
            openat(at.directory, at.last.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) fail(Operation::OpenInput, path, "cannot open", at.target);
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
        const std::string found = resolveName(board(), name);
        const Reached& at = reach(found, Operation::OpenOutput);
        struct stat st;
        const bool exists = fstatat(at.directory, at.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT)
            fail(Operation::OpenOutput, found, "cannot open", at.target);
        if (exists && S_ISDIR(st.st_mode)) {
            throw replaceRefused(found, at.target, kIsDirectory);
        }
        if (exists && S_ISLNK(st.st_mode)) {
            throw replaceRefused(found, at.target, kBecameLink);
        }
        if (exists && !S_ISREG(st.st_mode)) {
            if (isNullDevice(st)) return openNullDevice(found, at);
            throw replaceRefused(found, at.target, notRegularCause(st));
        }
        if (exists) {
            // A bulletin in place of the library or the counter file would
            // destroy the board: a link, or a second name of the same file,
            // is refused before anything is written.
            const std::string input = inputAt(inputs_, found, static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino));
            if (!input.empty()) throw outputIsInput(found, at.target, input);
            checkWritable(found, at, st);
        }
        return openTemporary(found, at, exists ? &st : nullptr);
    }

    // An input is looked at where the walk found it, not by its path again.
    std::string changedInput() override {
        return firstChangedInput(inputs_, [&](const std::string& path) -> std::optional<FileStamp> {
            const auto at = reached_.find(path);
            struct stat now;
            if (at == reached_.end() || fstatat(at->second.directory, at->second.last.c_str(), &now,
                                                AT_SYMLINK_NOFOLLOW) != 0) {
                return std::nullopt;
            }
            return stampOf(now);
        });
    }

    // The directory of the board: the program never replaces it, and it is
    // the board's alone (a library may be shared by several boards, and an
    // editor may replace it).
    Lock lockBoard(const std::string&, std::chrono::milliseconds wait) override;

    std::string targetOf(const std::string& name) override {
        return reach(resolveName(board(), name), Operation::OpenOutput).target;
    }
    PathStyle pathStyle() const override { return kStyle; }

    std::optional<std::vector<std::string>> list(const std::string& directory) override {
        DIR* listing = openListing(directoryAt(directory));
        if (listing == nullptr) return std::nullopt;
        std::vector<std::string> names;
        forEachEntry(listing, directory, "cannot list it",
                     [&](const char* name) { names.emplace_back(name); });
        return names;
    }

    std::optional<std::uint64_t> regularFile(const std::string& path) override {
        const Reached at = placeOf(path);
        struct stat st;
        if (fstatat(at.directory, at.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(st.st_ino);
    }

    std::optional<FileContent> readFile(const std::string& path, std::size_t limit) override;
    void writeFile(const std::string& path, const std::string& bytes) override;
    void syncDirectory(const std::string& directory) override;

    Swap exchange(const std::string& a, const std::string& b) override {
        const Reached from = placeOf(a);
        const Reached to = placeOf(b);
        if (from.directory != to.directory) {
            errno = EXDEV;
            fail(Operation::Rename, "", "");
        }
        if (exchangeNames(from.directory, from.last, to.last) == 0) return Swap::Done;
        if (errno == ENOENT) return Swap::NoTarget;
        if (errno == EINVAL || errno == ENOSYS) return Swap::Unsupported;
        fail(Operation::Rename, "", "");
    }

    // The old content keeps a second name, where links are to be had, while
    // the new one is renamed over the target.
    Replaced replaceKeeping(const std::string& temporary, const std::string& target,
                            const std::string& oldName) override {
        const Reached from = placeOf(temporary);
        const Reached to = placeOf(target);
        const Reached kept = placeOf(oldName);
        const bool linked =
            linkat(to.directory, to.last.c_str(), kept.directory, kept.last.c_str(), 0) == 0;
        const bool absent = !linked && errno == ENOENT;
        if (renameat(from.directory, from.last.c_str(), to.directory, to.last.c_str()) != 0) {
            const int err = errno;
            if (linked) unlinkat(kept.directory, kept.last.c_str(), 0);
            errno = err;
            fail(Operation::Rename, "", "");
        }
        return linked ? Replaced::Kept : absent ? Replaced::NoTarget : Replaced::Overwritten;
    }

    void rename(const std::string& from, const std::string& to) override {
        const Reached a = placeOf(from);
        const Reached b = placeOf(to);
        if (renameat(a.directory, a.last.c_str(), b.directory, b.last.c_str()) != 0) {
            fail(Operation::Rename, "", "");
        }
    }

    bool remove(const std::string& path) override {
        const Reached at = placeOf(path);
        if (unlinkat(at.directory, at.last.c_str(), 0) == 0) return true;
        if (errno == ENOENT) return false;
        fail(Operation::Remove, "", "");
    }

    bool removeLeftover(const std::string& path) override;

private:
    int board();
    const Reached& reach(const std::string& found, Operation op);
    int keep(const std::string& directory, PathWalk& walk);
    int directoryAt(const std::string& directory);
    Reached placeOf(const std::string& path);

    std::vector<OpenedInput> inputs_;
    Descriptor board_;
    // The directories walks reached, by their paths; each is walked once.
    std::map<std::string, int> directories_;
    std::vector<Descriptor> kept_;
    // The board's names walked, each once, and where they led.
    std::map<std::string, Reached> reached_;
    // The walks that failed, by name and by what the run did (the words differ).
    std::map<std::pair<std::string, Operation>, RunError> unreached_;
};

// The board's directory, opened once: every name of the board is looked up
// in it, wherever the process is later.
int PosixFileSystem::board() {
    if (board_.get() < 0) {
        board_ = Descriptor(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (board_.get() < 0) {
            fail(Operation::OpenInput, shownDirectory("."), "cannot open the board directory");
        }
    }
    return board_.get();
}

// A walk that failed fails again as it did, for the same use: what a later
// step is told of a name is what the first one found (a link that could not be read once is
// not read again, and so never replaced by a file).
const Reached& PosixFileSystem::reach(const std::string& found, Operation op) {
    if (const auto failed = unreached_.find({found, op}); failed != unreached_.end()) {
        throw failed->second;
    }
    if (const auto at = reached_.find(found); at != reached_.end()) return at->second;
    try {
        PathWalk walk(board(), found, op);
        walk.along(found);
        const int directory = keep(directoryOf(walk.target(), kStyle), walk);
        return reached_.emplace(found, Reached{directory, walk.last(), walk.target()})
            .first->second;
    } catch (const RunError& error) {
        unreached_.emplace(std::make_pair(found, op), error);
        throw;
    }
}

// Keeps the directory `walk` reached as `directory`'s for the run. A path
// that leads elsewhere than when it was first walked is refused: something
// changed it while the run worked.
int PosixFileSystem::keep(const std::string& directory, PathWalk& walk) {
    const auto known = directories_.find(directory);
    if (known == directories_.end()) {
        Descriptor opened = walk.takeDirectory();
        const int fd = opened.get() >= 0 ? opened.get() : board();
        if (opened.get() >= 0) kept_.push_back(std::move(opened));
        directories_.emplace(directory, fd);
        return fd;
    }
    struct stat before, now;
    if (fstat(known->second, &before) != 0 || fstat(walk.directory(), &now) != 0 ||
        !sameFile(before, now)) {
        throw RunError(code::kPathFileAccessError, shownDirectory(directory),
                       "cannot be followed again", "it changed while the run worked");
    }
    return known->second;
}

// The directory `directory`, as the walks reached it; one not reached yet
// is walked now.
int PosixFileSystem::directoryAt(const std::string& directory) {
    if (directory == ".") return board();
    if (const auto known = directories_.find(directory); known != directories_.end()) {
        return known->second;
    }
    PathWalk walk(board(), directory, Operation::OpenOutput);
    walk.along(pathIn(directory, ".", kStyle));
    return keep(directory, walk);
}

Reached PosixFileSystem::placeOf(const std::string& path) {
    const std::string directory = directoryOf(path, kStyle);
    return {directoryAt(directory), baseNameOf(path, kStyle), path};
}

FileSystem::Lock PosixFileSystem::lockBoard(const std::string&, std::chrono::milliseconds wait) {
    const int fd = board();
    const std::string shown = shownDirectory(".");
    // Before any file of the board is opened.
    actForBoardOwner(fd, shown);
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
    } attempts{fd, shown};
    return waitForLock(attempts, wait, shown, "cannot lock the board directory");
}

std::optional<FileSystem::FileContent> PosixFileSystem::readFile(const std::string& path,
                                                                 std::size_t limit) {
    const Reached at = placeOf(path);
    // Asked without a descriptor first: where there is no such file, a run
    // short of descriptors fails at a file it really opens.
    struct stat st;
    if (fstatat(at.directory, at.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(Operation::OpenInput, "", "");
    }
    FileContent read{factsOf(st), ""};
    if (!contentWanted(read.facts, limit)) return read;
    // Judged again on what was opened: the name may lead elsewhere now.
    int fd = openat(at.directory, at.last.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) return FileContent{{FileFacts::Kind::Link}, ""};
        fail(Operation::OpenInput, "", "");
    }
    if (fstat(fd, &st) != 0) {
        failClosing(fd, Operation::OpenInput, "", "");
    }
    read.facts = factsOf(st, fd);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return FileContent{read.facts, ""};
    }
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

// A new file, never one that is there: a name put in its place while the
// run worked (a link to any file) is not written through.
void PosixFileSystem::writeFile(const std::string& path, const std::string& bytes) {
    const Reached at = placeOf(path);
    const int fd = openat(at.directory, at.last.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(Operation::OpenOutput, "", "");
    if (!writeWhole(fd, bytes) || fsync(fd) != 0) {
        failClosing(fd, Operation::Write, "", "");
    }
    if (close(fd) != 0 && errno != EINTR) fail(Operation::Write, "", "");
}

// Makes the renames in `directory` durable, through a descriptor that may
// be synced.
void PosixFileSystem::syncDirectory(const std::string& directory) {
    const int fd = openat(directoryAt(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(Operation::OpenOutput, "", "cannot open the directory " + shownDirectory(directory));
    }
    if (fsync(fd) != 0 && errno != EINVAL) {
        failClosing(fd, Operation::Sync, "",
                    "cannot sync the directory " + shownDirectory(directory));
    }
    close(fd);
}

// Locked alone while its name goes: a run that holds the file, or makes a
// temporary of this name now, is told apart.
bool PosixFileSystem::removeLeftover(const std::string& path) {
    Reached at;
    try {
        at = placeOf(path);
    } catch (const RunError&) {
        return false;
    }
    const int fd =
        openat(at.directory, at.last.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, at.directory, at.last) &&
                         unlinkat(at.directory, at.last.c_str(), 0) == 0;
    close(fd);
    return removed;
}

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace ry
