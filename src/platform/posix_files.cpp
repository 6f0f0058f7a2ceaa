// The file layer on a POSIX system. This is the only file that looks at the
// operating system's error numbers; each is turned here into the program's
// error code for the operation that met it.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include "base/run_error.h"
#include "platform/files.h"
#include "platform/posix_mapping.h"

namespace ry {
namespace {

enum class Operation { OpenInput, OpenOutput, Read, Write, Sync, Rename };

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

[[noreturn]] void fail(Operation op) {
    throw RunError(errorCodeFor(errno, op));
}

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

// Names are found the way the program's home system finds them, ignoring
// case: the entry spelt exactly in capitals if there is one, else an entry
// that matches ignoring ASCII case (the first in byte order, should there be
// several), else the name in capitals (for a file yet to be created).
std::string resolveName(const std::string& upper) {
    struct stat st;
    if (lstat(upper.c_str(), &st) == 0) return upper;
    std::string found;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            if (sameIgnoringAsciiCase(upper, entry->d_name) &&
                (found.empty() || found > entry->d_name)) {
                found = entry->d_name;
            }
        }
        closedir(dir);
    }
    return found.empty() ? upper : found;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A target that is a symbolic link is written through: the file the link
// leads to is replaced and the link stays as it is.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) return path;
        std::string next(buf, static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') next = directoryOf(path) + "/" + next;
        path = next;
    }
    errno = ELOOP;
    fail(Operation::OpenOutput);
}

mode_t creationMode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

class PosixInputFile : public InputFile {
public:
    explicit PosixInputFile(int fd) : fd_(fd) {}
    ~PosixInputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void close() override {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(Operation::Read);
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, capacity);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) fail(Operation::Read);
        }
    }

    std::unique_ptr<MappedInput> map() override { return mapPosixFile(fd_); }

private:
    int fd_;
};

class PosixOutputFile : public OutputFile {
public:
    // `temporary` empty: the target is no regular file (a device such as
    // /dev/null, a pipe) and is written in place.
    PosixOutputFile(int fd, std::string temporary, std::string target,
                    std::set<std::string>& renamedIn)
        : fd_(fd),
          temporary_(std::move(temporary)),
          target_(std::move(target)),
          renamedIn_(renamedIn) {}

    ~PosixOutputFile() override {
        if (fd_ >= 0) close(fd_);
        // Holds the new content if the target was not replaced, the old one
        // if it was.
        if (!temporary_.empty() && swap_ != Swap::MovedIn && swap_ != Swap::Linked) {
            unlink(temporary_.c_str());
        }
        if (swap_ == Swap::Linked) unlink(oldContent().c_str());
    }

    void write(const char* bytes, std::size_t count) override {
        while (count > 0) {
            ssize_t n = ::write(fd_, bytes, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(Operation::Write);
            }
            if (n == 0) throw RunError(code::kDiskFull);
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    void sync() override {
        if (temporary_.empty()) return;
        if (fsync(fd_) != 0) fail(Operation::Sync);
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) fail(Operation::Sync);
    }

    void replaceTarget() override {
        if (temporary_.empty()) return;
        // Swapping keeps the old content under the temporary name, so the
        // replacement can be undone while the run may still fail.
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) ==
            0) {
            swap_ = Swap::Exchanged;
        } else if (errno == ENOENT) {
            // No target yet: a plain rename, undone by renaming it back.
            if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(Operation::Rename);
            swap_ = Swap::MovedIn;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot swap: the old content keeps a second
            // name while the new one is renamed over the target, where links
            // are to be had.
            const bool linked = link(target_.c_str(), oldContent().c_str()) == 0;
            if (rename(temporary_.c_str(), target_.c_str()) != 0) {
                const int err = errno;
                if (linked) unlink(oldContent().c_str());
                errno = err;
                fail(Operation::Rename);
            }
            swap_ = linked ? Swap::Linked : Swap::Overwritten;
        } else {
            fail(Operation::Rename);
        }
        renamedIn_.insert(directoryOf(target_));
    }

    void restoreTarget() override {
        switch (swap_) {
            case Swap::Exchanged:
                if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                              RENAME_EXCHANGE) == 0) {
                    swap_ = Swap::None;
                }
                break;
            case Swap::MovedIn:
                if (rename(target_.c_str(), temporary_.c_str()) == 0) swap_ = Swap::None;
                break;
            case Swap::Linked:
                if (rename(oldContent().c_str(), target_.c_str()) == 0) swap_ = Swap::None;
                break;
            case Swap::None:
            case Swap::Overwritten:  // the old content is gone
                break;
        }
    }

private:
    enum class Swap { None, Exchanged, MovedIn, Linked, Overwritten };

    // The second name of the old content where the target cannot be swapped;
    // as unpredictable as the temporary name it is made from.
    std::string oldContent() const { return temporary_ + ".old"; }

    int fd_;
    std::string temporary_;
    std::string target_;
    std::set<std::string>& renamedIn_;
    Swap swap_ = Swap::None;
};

class PosixFileSystem : public FileSystem {
public:
    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        const std::string path = resolveName(name);
        // Not blocking on a pipe without a writer: only a plain file is read.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) fail(Operation::OpenInput);
        struct stat st;
        if (fstat(fd, &st) != 0) {
            int err = errno;
            close(fd);
            errno = err;
            fail(Operation::OpenInput);
        }
        if (!S_ISREG(st.st_mode)) {
            close(fd);
            throw RunError(code::kPathFileAccessError);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return std::make_unique<PosixInputFile>(fd);
    }

    std::unique_ptr<OutputFile> openOutput(const std::string& name) override {
        const std::string target = followLinks(resolveName(name));
        struct stat st;
        const bool exists = stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) fail(Operation::OpenOutput);
        if (exists && S_ISDIR(st.st_mode)) throw RunError(code::kPathFileAccessError);
        if (exists && !S_ISREG(st.st_mode)) {
            // A device or a pipe is written in place; a pipe nobody reads is
            // a device that is not ready.
            int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) fail(Operation::OpenOutput);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return std::make_unique<PosixOutputFile>(fd, std::string(), target, renamedIn_);
        }
        if (exists) {
            // A file without any write permission is read-only, for root too.
            if ((st.st_mode & 0222) == 0) throw RunError(code::kPathFileAccessError);
            int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (probe < 0) fail(Operation::OpenOutput);
            close(probe);
        }

        std::string dir = directoryOf(target);
        std::string base =
            target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
        std::string pattern = (dir == "." ? "" : dir + "/") + "." + base + ".XXXXXX";
        int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) fail(Operation::OpenOutput);
        auto file = std::make_unique<PosixOutputFile>(fd, pattern, target, renamedIn_);
        // The new file gets the old one's permissions and, where allowed, its
        // owner and group; a file created anew gets what a plain create gives.
        if (exists) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            }
        }
        if (fchmod(fd, exists ? (st.st_mode & 07777) : creationMode()) != 0) {
            fail(Operation::OpenOutput);
        }
        return file;
    }

    void syncDirectories() override {
        for (const std::string& dir : renamedIn_) {
            int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) fail(Operation::OpenOutput);
            if (fsync(fd) != 0 && errno != EINVAL) {
                int err = errno;
                close(fd);
                errno = err;
                fail(Operation::Sync);
            }
            close(fd);
        }
        renamedIn_.clear();
    }

private:
    std::set<std::string> renamedIn_;  // directories whose renames are not yet durable
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace ry
