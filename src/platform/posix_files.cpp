// The file layer on a POSIX system. This is the only file that looks at the
// operating system's error numbers; each is turned here into the program's
// error code for the operation that met it.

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
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "platform/files.h"
#include "platform/posix_identity.h"
#include "platform/posix_mapping.h"
#include "platform/signals.h"

namespace ry {
namespace {

enum class Operation { OpenInput, OpenOutput, Read, Write, Sync, Rename };

// The causes the program finds itself, worded alike for inputs and outputs.
constexpr const char* kIsDirectory = "it is a directory";
constexpr const char* kNotRegular = "it is not a regular file";

int errorCodeFor(int err, Operation op) {
    const bool output = op != Operation::OpenInput && op != Operation::Read;
    switch (err) {
        case ENOENT:
            return op == Operation::OpenInput ? code::kFileNotFound : code::kPathNotFound;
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
            return output ? code::kDiskFull : code::kDeviceIoError;
        case EIO:
            return code::kDeviceIoError;
        case ENOMEM:
            return code::kOutOfMemory;
        case ENXIO:
        case ENODEV:
            return code::kDiskNotReady;
        default:
            switch (op) {
                case Operation::OpenInput:
                    return code::kFileNotFound;
                case Operation::OpenOutput:
                    return code::kTooManyFiles;
                default:
                    return code::kDeviceIoError;
            }
    }
}

// The error for the system's failure of `op`, errno telling the cause.
// `file` is the name as found in the board, `target` the path actually
// worked on where that is another (the file a link leads to).
[[noreturn]] void fail(Operation op, const std::string& file, const std::string& action,
                       const std::string& target = {}, Hint hint = Hint::None) {
    const int err = errno;
    RunError error(errorCodeFor(err, op), file, action, std::strerror(err));
    if (!target.empty() && target != file) error.withTarget(target);
    const bool throughLink = !target.empty() && target != file;
    if (hint == Hint::None && op == Operation::OpenInput && err == ENOENT && !throughLink) {
        hint = Hint::NoSuchFile;
    }
    // A sandbox (a service's read-only view of the system) refuses so too.
    if (hint == Hint::None && err == EROFS) hint = Hint::ReadOnlyFileSystem;
    error.withHint(hint);
    throw error;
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

bool sameIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Calls `each` with the name of every entry of `dir`, which it closes. A
// failure to read the directory is one, never its end: the run fails with
// it, on behalf of `file`.
template <class Each>
void forEachEntry(DIR* dir, const std::string& file, Each each) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        each(entry->d_name);
    }
    const int err = errno;
    closedir(dir);
    errno = err;
    if (err != 0) fail(Operation::Read, file, "cannot list its directory");
}

// Names are found the way the program's home system finds them, ignoring
// case: the entry spelt exactly in capitals if there is one, else an entry
// that matches ignoring ASCII case (the first in byte order, should there be
// several), else the name in capitals (for a file yet to be created).
std::string resolveName(const std::string& upper) {
    struct stat st;
    if (lstat(upper.c_str(), &st) == 0) return upper;
    std::string found;
    if (DIR* dir = opendir(".")) {
        forEachEntry(dir, upper, [&](const char* name) {
            if (sameIgnoringAsciiCase(upper, name) && (found.empty() || found > name)) found = name;
        });
    }
    return found.empty() ? upper : found;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
}

// A directory as the operator would look for it.
std::string shownDirectory(const std::string& dir) {
    if (dir == ".") return currentDirectory();
    if (dir.starts_with("/")) return dir;
    return currentDirectory() + "/" + dir;
}

// A target that is a symbolic link is written through: the file the link
// leads to is replaced and the link stays as it is. A name that is no link
// (EINVAL), or not there yet, is the target itself; any other failure to
// read a link is an error, never a reason to put a file in the link's place.
std::string followLinks(std::string path, const std::string& name) {
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            if (errno == EINVAL || errno == ENOENT) return path;
            fail(Operation::OpenOutput, name, "cannot read the link", path);
        }
        std::string next(buf, static_cast<std::size_t>(n));
        if (!next.empty() && next[0] != '/' && directoryOf(path) != ".") {
            next = directoryOf(path) + "/" + next;
        }
        path = next;
    }
    errno = ELOOP;
    fail(Operation::OpenOutput, name, "cannot follow the link", path);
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
void syncDirectory(const std::string& dir, const std::string& file) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(Operation::OpenOutput, file, "cannot open the directory " + shownDirectory(dir));
    if (fsync(fd) != 0 && errno != EINVAL) {
        const int err = errno;
        close(fd);
        errno = err;
        fail(Operation::Sync, file, "cannot sync the directory " + shownDirectory(dir));
    }
    close(fd);
}

// Whether `path` is a regular file, and which.
bool regularFile(const std::string& path, ino_t* inode = nullptr) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (inode != nullptr) *inode = st.st_ino;
    return true;
}

// The names the program gives what it keeps beside a target named `base`:
// the temporary "." + base + "." + six letters or digits (mkostemp's), and
// the second name of the old content, that and ".old".
bool isLeftoverOf(std::string_view entry, const std::string& base) {
    if (entry.ends_with(".old")) entry.remove_suffix(4);
    constexpr std::size_t kRandom = 6;
    if (entry.size() != base.size() + 2 + kRandom || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.') {
        return false;
    }
    for (char c : entry.substr(base.size() + 2)) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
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

class PosixOutputFile;

// What the file system knows of the run's outputs between their opening and
// the end of the run.
struct Outputs {
    std::set<std::string> renamedIn;          // directories whose renames are not yet durable
    std::vector<PosixOutputFile*> temporary;  // open outputs written beside their targets
};

class PosixOutputFile : public OutputFile {
public:
    // `temporary` empty: the target is no regular file (a device such as
    // /dev/null, a pipe) and is written in place.
    PosixOutputFile(int fd, std::string name, std::string temporary, std::string target,
                    bool targetExists, Outputs& outputs)
        : fd_(fd),
          name_(std::move(name)),
          temporary_(std::move(temporary)),
          target_(std::move(target)),
          targetExisted_(targetExists),
          outputs_(outputs) {
        if (temporary_.empty()) return;
        struct stat st;
        if (fstat(fd_, &st) == 0) newContent_ = st.st_ino;
        outputs_.temporary.push_back(this);
    }

    ~PosixOutputFile() override {
        auto& all = outputs_.temporary;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        if (fd_ >= 0) close(fd_);
        // The only copy of the old content that could not be put back stays.
        if (kept_) return;
        // The temporary holds the new content if the target was not
        // replaced, the old one if it was swapped.
        if (!temporary_.empty() && swap_ != Swap::MovedIn && swap_ != Swap::Linked) {
            unlink(temporary_.c_str());
        }
        if (swap_ == Swap::Linked) unlink(oldContent().c_str());
    }

    void write(const char* bytes, std::size_t count) override {
        while (count > 0) {
            stopIfSignalled();
            ssize_t n = ::write(fd_, bytes, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(Operation::Write, name_, writeAction(), target_);
            }
            if (n == 0) throw RunError(code::kDiskFull, name_, writeAction(), "nothing written");
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    void sync() override {
        if (temporary_.empty()) return;
        stopIfSignalled();
        if (fsync(fd_) != 0) fail(Operation::Sync, name_, "cannot sync", target_);
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) fail(Operation::Sync, name_, "cannot sync", target_);
    }

    void replaceTarget() override {
        if (temporary_.empty()) return;
        stopIfSignalled();
        // Swapping keeps the old content under the temporary name, so the
        // replacement can be undone while the run may still fail.
        if (exchangeNames(temporary_, target_) == 0) {
            swap_ = Swap::Exchanged;
        } else if (errno == ENOENT) {
            // No target yet: a plain rename, undone by renaming it back.
            if (rename(temporary_.c_str(), target_.c_str()) != 0) failToReplace();
            swap_ = Swap::MovedIn;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot swap: the old content keeps a second
            // name while the new one is renamed over the target, where links
            // are to be had.
            const bool linked = link(target_.c_str(), oldContent().c_str()) == 0;
            const bool absent = !linked && errno == ENOENT;
            if (rename(temporary_.c_str(), target_.c_str()) != 0) {
                const int err = errno;
                if (linked) unlink(oldContent().c_str());
                errno = err;
                failToReplace();
            }
            swap_ = linked ? Swap::Linked : absent ? Swap::MovedIn : Swap::Overwritten;
        } else {
            failToReplace();
        }
        outputs_.renamedIn.insert(directoryOf(target_));
    }

    void restoreTarget() override {
        int done = 0;
        std::string keptIn;
        switch (swap_) {
            case Swap::Exchanged:
                done = exchangeNames(temporary_, target_);
                keptIn = temporary_;
                break;
            case Swap::MovedIn:
                done = rename(target_.c_str(), temporary_.c_str());
                break;
            case Swap::Linked:
                done = rename(oldContent().c_str(), target_.c_str());
                keptIn = oldContent();
                break;
            case Swap::None:
            case Swap::Overwritten:  // the old content is gone
                return;
        }
        if (done == 0) {
            swap_ = Swap::None;
            return;
        }
        kept_ = true;
        const std::string action = keptIn.empty()
                                       ? "cannot take back the new content"
                                       : "cannot put the old content back; it is kept as " + keptIn;
        fail(Operation::Rename, name_, action, target_);
    }

    // One line of the commit record: the inode of the new content, whether
    // the target had content before, then both names, each ended by NUL.
    std::string recordEntry() const {
        std::string entry = std::to_string(newContent_) + (targetExisted_ ? " 1 " : " 0 ");
        entry += temporary_;
        entry += '\0';
        entry += target_;
        entry += '\0';
        entry += '\n';
        return entry;
    }

private:
    enum class Swap { None, Exchanged, MovedIn, Linked, Overwritten };

    // The second name of the old content where the target cannot be swapped;
    // as unpredictable as the temporary name it is made from.
    std::string oldContent() const { return temporary_ + ".old"; }

    std::string writeAction() const {
        return temporary_.empty()
                   ? std::string("cannot write")
                   : "cannot write a temporary file in " + shownDirectory(directoryOf(target_));
    }

    [[noreturn]] void failToReplace() const {
        fail(Operation::Rename, name_, "cannot replace", target_);
    }

    int fd_;
    std::string name_;
    std::string temporary_;
    std::string target_;
    bool targetExisted_;
    Outputs& outputs_;
    ino_t newContent_ = 0;
    Swap swap_ = Swap::None;
    bool kept_ = false;
};

// The commit record: a hidden file of the board directory that exists only
// while a run puts its files in place. It names, for every output, the
// temporary, the target and the inode of the new content, so that a later
// run can tell for each target whether it holds the new content already and
// where the old one is.
constexpr const char* kCommitRecord = ".ry-fg20-commit";
constexpr std::string_view kRecordHeader = "ry-fg20 commit\n";
constexpr std::string_view kRecordEnd = "end\n";

struct RecordEntry {
    ino_t newContent = 0;
    bool targetExisted = false;
    std::string temporary;
    std::string target;
};

// The entries of a complete record; false for a record cut short (the run
// was killed while writing it, before any target was touched).
bool parseRecord(std::string_view text, std::vector<RecordEntry>& entries) {
    if (!text.starts_with(kRecordHeader)) return false;
    text.remove_prefix(kRecordHeader.size());
    while (!text.empty()) {
        if (text == kRecordEnd) return true;
        RecordEntry entry;
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos || blank == 0 || text.size() < blank + 3) return false;
        for (char c : text.substr(0, blank)) {
            if (c < '0' || c > '9') return false;
            entry.newContent = entry.newContent * 10 + static_cast<ino_t>(c - '0');
        }
        entry.targetExisted = text[blank + 1] == '1';
        text.remove_prefix(blank + 3);
        const std::size_t first = text.find('\0');
        if (first == std::string_view::npos) return false;
        entry.temporary = std::string(text.substr(0, first));
        text.remove_prefix(first + 1);
        const std::size_t second = text.find('\0');
        if (second == std::string_view::npos || text.size() < second + 2 ||
            text[second + 1] != '\n') {
            return false;
        }
        entry.target = std::string(text.substr(0, second));
        text.remove_prefix(second + 2);
        entries.push_back(std::move(entry));
    }
    return false;
}

// An input as it was when it was opened.
struct OpenedInput {
    std::string name;
    std::string path;
    struct stat status;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// How long a run waits for another to leave the board: 60 seconds. The
// tests shorten it through RY_FG20_TEST_LOCK_WAIT_MS; no operator needs it.
std::chrono::milliseconds lockWait() {
    if (const char* text = std::getenv("RY_FG20_TEST_LOCK_WAIT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::seconds(60);
}

class PosixFileSystem : public FileSystem {
public:
    ~PosixFileSystem() override {
        if (lock_ >= 0) close(lock_);
    }

    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        stopIfSignalled();
        const std::string path = resolveName(name);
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
        OpenedInput opened{path, path, {}};
        if (fstat(fd, &opened.status) != 0) {
            int err = errno;
            close(fd);
            errno = err;
            fail(Operation::OpenInput, path, "cannot open");
        }
        if (!S_ISREG(opened.status.st_mode)) {
            close(fd);
            throw RunError(code::kPathFileAccessError, path, "cannot open",
                           S_ISDIR(opened.status.st_mode) ? kIsDirectory : kNotRegular);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto file = std::make_unique<PosixInputFile>(fd, path);
        inputs_.push_back(std::move(opened));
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
            throw RunError(code::kPathFileAccessError, found, "cannot replace", kIsDirectory)
                .withTarget(target == found ? std::string() : target);
        }
        if (exists && !S_ISREG(st.st_mode)) {
            // A device or a pipe is written in place; a pipe nobody reads is
            // a device that is not ready.
            int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) fail(Operation::OpenOutput, found, "cannot open", target);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return std::make_unique<PosixOutputFile>(fd, found, std::string(), target, true,
                                                     outputs_);
        }
        if (exists) {
            // A bulletin in place of the library or the counter file would
            // destroy the board: a link, or a second name of the same file,
            // is refused before anything is written.
            for (const OpenedInput& input : inputs_) {
                if (input.name != found && input.status.st_dev == st.st_dev &&
                    input.status.st_ino == st.st_ino) {
                    throw RunError(
                        code::kPathFileAccessError, found,
                        "cannot be replaced: it is " + input.name + ", which the run reads")
                        .withTarget(target == found ? std::string() : target);
                }
            }
            // A file without any write permission is read-only, for root too.
            if ((st.st_mode & 0222) == 0) {
                throw RunError(code::kPathFileAccessError, found, "cannot replace",
                               "it is read-only")
                    .withTarget(target == found ? std::string() : target);
            }
            int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (probe < 0) fail(Operation::OpenOutput, found, "cannot open for writing", target);
            close(probe);
        }

        const std::string dir = directoryOf(target);
        std::string pattern = (dir == "." ? "" : dir + "/") + "." + baseNameOf(target) + ".XXXXXX";
        int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            const bool refused = errno == EACCES || errno == EPERM;
            fail(Operation::OpenOutput, found,
                 "cannot write a temporary file in " + shownDirectory(dir), target,
                 refused ? Hint::DirectoryNotWritable : Hint::None);
        }
        auto file = std::make_unique<PosixOutputFile>(fd, found, pattern, target, exists, outputs_);
        // The new file gets the old one's permissions and, where allowed, its
        // owner and group; a file created anew gets what a plain create gives.
        if (exists) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            }
        }
        if (fchmod(fd, exists ? (st.st_mode & 07777) : creationMode()) != 0) {
            fail(Operation::OpenOutput, found,
                 "cannot write a temporary file in " + shownDirectory(dir), target);
        }
        return file;
    }

    void lockBoard(const std::string&, const std::vector<std::string>& outputs) override {
        stopIfSignalled();
        // The directory of the board: the program never replaces it, and it
        // is the board's alone (a library may be shared by several boards,
        // and an editor may replace it).
        lock_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_ < 0)
            fail(Operation::OpenInput, shownDirectory("."), "cannot open the board directory");
        // Before any file of the board is opened.
        actForBoardOwner(lock_, shownDirectory("."));
        const auto deadline = std::chrono::steady_clock::now() + lockWait();
        long pause = 1'000'000;  // ns
        for (;;) {
            if (flock(lock_, LOCK_EX | LOCK_NB) == 0) break;
            const int err = errno;
            if (err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL ||
                err == EBADF) {
                // A file system without locks (some network ones): no other
                // run can be told to wait, and none may be assumed absent.
                close(lock_);
                lock_ = -1;
                return;
            }
            if (err != EWOULDBLOCK && err != EINTR) {
                fail(Operation::OpenInput, shownDirectory("."), "cannot lock the board directory");
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw RunError(code::kDeviceUnavailable, shownDirectory("."),
                               "cannot lock the board directory",
                               "another run still holds it after " +
                                   std::to_string((lockWait().count() + 999) / 1000) + " seconds");
            }
            const timespec wait{0, pause};
            nanosleep(&wait, nullptr);
            stopIfSignalled();
            pause = std::min(pause * 2, 20'000'000L);
        }
        recoverInterruptedCommit();
        for (const std::string& name : outputs) removeLeftovers(name);
    }

    void beginCommit() override {
        stopIfSignalled();
        for (const OpenedInput& input : inputs_) {
            struct stat now;
            if (stat(input.path.c_str(), &now) != 0 || !sameFile(now, input.status)) {
                throw RunError(code::kDeviceIoError, input.name, "changed while the run read it")
                    .withHint(Hint::LibraryChanged);
            }
        }
        if (outputs_.temporary.empty()) return;
        std::string record(kRecordHeader);
        for (const PosixOutputFile* output : outputs_.temporary) record += output->recordEntry();
        record += kRecordEnd;
        writeRecord(record);
        recorded_ = true;
    }

    void finishCommit() override {
        for (const std::string& dir : outputs_.renamedIn) syncDirectory(dir, dir);
        outputs_.renamedIn.clear();
        if (recorded_) {
            if (unlink(kCommitRecord) != 0) {
                fail(Operation::OpenOutput, kCommitRecord, "cannot remove the commit record");
            }
            recorded_ = false;
            syncDirectory(".", kCommitRecord);
        }
        noteCommitted();
    }

    std::string directory() const override { return currentDirectory(); }

    void cancelCommit() override {
        outputs_.renamedIn.clear();
        if (recorded_ && unlink(kCommitRecord) == 0) recorded_ = false;
    }

private:
    void writeRecord(const std::string& record) {
        int fd = open(kCommitRecord, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) fail(Operation::OpenOutput, kCommitRecord, "cannot write the commit record");
        recorded_ = true;
        const char* p = record.data();
        std::size_t left = record.size();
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
            const int err = errno;
            close(fd);
            errno = err;
            fail(Operation::Write, kCommitRecord, "cannot write the commit record");
        }
        if (close(fd) != 0 && errno != EINTR) {
            fail(Operation::Write, kCommitRecord, "cannot write the commit record");
        }
        syncDirectory(".", kCommitRecord);
    }

    // A commit record left by a run killed while it put its files in place:
    // every target goes back to its old content; where an old content is
    // gone (a file system that can neither swap names nor link), every
    // target gets its new content instead. Either way the board is whole
    // again before this run reads any of it.
    void recoverInterruptedCommit() {
        // Asked without a descriptor: where there is no record, a run short
        // of descriptors fails at a file it really opens.
        struct stat st;
        if (lstat(kCommitRecord, &st) != 0 && errno == ENOENT) return;
        int fd = open(kCommitRecord, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT) return;
            fail(Operation::OpenInput, kCommitRecord, "cannot read the commit record");
        }
        std::string text;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                close(fd);
                errno = err;
                fail(Operation::Read, kCommitRecord, "cannot read the commit record");
            }
            if (n == 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);

        std::vector<RecordEntry> entries;
        if (parseRecord(text, entries)) {
            struct State {
                bool replaced = false;
                std::string oldContent;  // where the old content is, "" for none
            };
            std::vector<State> states(entries.size());
            bool takeBack = true;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const RecordEntry& entry = entries[i];
                State& state = states[i];
                ino_t inode = 0;
                state.replaced = regularFile(entry.target, &inode) && inode == entry.newContent;
                if (!state.replaced) continue;
                if (regularFile(entry.temporary, &inode) && inode != entry.newContent) {
                    state.oldContent = entry.temporary;
                } else if (regularFile(entry.temporary + ".old")) {
                    state.oldContent = entry.temporary + ".old";
                } else if (entry.targetExisted) {
                    takeBack = false;
                }
            }
            std::set<std::string> dirs;
            for (std::size_t i = entries.size(); i-- > 0;) {
                const RecordEntry& entry = entries[i];
                const State& state = states[i];
                const std::string action = "cannot finish the commit of an interrupted run";
                ino_t inode = 0;
                if (takeBack && state.replaced) {
                    const bool done = state.oldContent.empty() ? unlink(entry.target.c_str()) == 0
                                                               : rename(state.oldContent.c_str(),
                                                                        entry.target.c_str()) == 0;
                    if (!done) fail(Operation::Rename, entry.target, action);
                } else if (!takeBack && !state.replaced && regularFile(entry.temporary, &inode) &&
                           inode == entry.newContent) {
                    if (rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
                        fail(Operation::Rename, entry.target, action);
                    }
                } else {
                    continue;
                }
                dirs.insert(directoryOf(entry.target));
            }
            for (const std::string& dir : dirs) syncDirectory(dir, dir);
        }
        if (unlink(kCommitRecord) != 0 && errno != ENOENT) {
            fail(Operation::OpenOutput, kCommitRecord, "cannot remove the commit record");
        }
        syncDirectory(".", kCommitRecord);
    }

    // Removes what killed runs left beside the target of `name`: only
    // regular files named as the program names its temporaries for it.
    static void removeLeftovers(const std::string& name) {
        std::string target;
        try {
            target = followLinks(resolveName(name), name);
        } catch (const RunError&) {
            return;  // the run's own opening reports it
        }
        const std::string dir = directoryOf(target);
        const std::string base = baseNameOf(target);
        DIR* listing = opendir(dir.c_str());
        if (listing == nullptr) return;
        std::vector<std::string> found;
        forEachEntry(listing, name, [&](const char* entry) {
            if (isLeftoverOf(entry, base)) found.push_back(entry);
        });
        for (const std::string& leftover : found) {
            const std::string path = dir == "." ? leftover : dir + "/" + leftover;
            if (regularFile(path)) unlink(path.c_str());
        }
    }

    Outputs outputs_;
    std::vector<OpenedInput> inputs_;
    int lock_ = -1;
    bool recorded_ = false;  // the commit record exists
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace ry
