// Taking the identity of a board's owner on a POSIX system. The accounts are
// read from /etc/passwd and /etc/group themselves: a statically linked
// program has no name service modules to load, and the systemd unit gives a
// run no socket to ask a directory service through.

#include "platform/posix_identity.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <deque>

#include "base/run_error.h"
#include "platform/file_names.h"

namespace ry {
namespace {

// The fields of one line of an account file, split at ':'.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t colon = line.find(':');
        fields.push_back(line.substr(0, colon));
        if (colon == std::string_view::npos) return fields;
        line.remove_prefix(colon + 1);
    }
}

template <typename Id>
std::optional<Id> idOf(std::string_view text) {
    Id id{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return id;
}

// Calls `each` with the fields of every line of `text`.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line[0] != '#') each(fieldsOf(line));
    }
}

bool listsMember(std::string_view members, std::string_view name) {
    for (;;) {
        const std::size_t comma = members.find(',');
        if (members.substr(0, comma) == name) return true;
        if (comma == std::string_view::npos) return false;
        members.remove_prefix(comma + 1);
    }
}

// A whole account file. One that cannot be read fails the run under its own
// name: taken for empty, it would name the owner as no user of the system
// (or drop the owner's groups) for a lack of descriptors or memory.
std::string accountFile(const char* path) {
    const auto unreadable = [path] {
        return RunError(code::kPathFileAccessError, path,
                        "cannot read it to act as the board directory's owner",
                        std::strerror(errno));
    };
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw unreadable();
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const RunError error = unreadable();
            close(fd);
            throw error;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// Why users other than the owner of the directory `st` can write it, or
// nullptr: only root's own group may share the writing.
const char* othersWrite(const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return "every user can write it";
    if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0) return "the users of its group can write it";
    return nullptr;
}

[[noreturn]] void refuse(const std::string& shown, const std::string& action,
                         const std::string& cause, Hint hint = Hint::None) {
    throw RunError(code::kPathFileAccessError, shown, action, cause).withHint(hint);
}

}  // namespace

std::optional<Account> findAccount(uid_t user, std::string_view passwd, std::string_view groups) {
    std::optional<Account> account;
    forEachLine(passwd, [&](const std::vector<std::string_view>& fields) {
        if (account || fields.size() < 4 || fields[0].empty()) return;
        const auto uid = idOf<uid_t>(fields[2]);
        const auto gid = idOf<gid_t>(fields[3]);
        if (uid == user && gid) account = Account{std::string(fields[0]), user, *gid, {}};
    });
    if (!account) return account;
    forEachLine(groups, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 4 || !listsMember(fields[3], account->name)) return;
        const auto gid = idOf<gid_t>(fields[2]);
        auto& others = account->otherGroups;
        if (gid && *gid != account->group &&
            std::find(others.begin(), others.end(), *gid) == others.end()) {
            others.push_back(*gid);
        }
    });
    return account;
}

void actForBoardOwner(int directory, const std::string& shown) {
    if (geteuid() != 0) return;
    // The directory the run works in, as it is open: a rename of it, or a
    // link put in its path, after this cannot change what was judged.
    struct stat st;
    if (fstat(directory, &st) != 0) {
        refuse(shown, "cannot read the owner of the board directory", std::strerror(errno));
    }
    // What another user can put in the board would be obeyed: a link, a
    // commit record.
    if (const char* cause = othersWrite(st)) {
        refuse(shown, "is no board for a run as root", cause, Hint::BoardWritableByOthers);
    }
    if (st.st_uid == 0) return;

    const std::string passwd = accountFile("/etc/passwd");
    const auto account = findAccount(st.st_uid, passwd, accountFile("/etc/group"));
    const std::string owner = "cannot act as the owner of the board directory";
    if (!account) {
        refuse(shown, owner, "user " + std::to_string(st.st_uid) + " is not in /etc/passwd");
    }
    const std::string as = owner + " (" + account->name + ")";
    // The groups first, while the process may still change them; the user
    // last, which gives up root's rights for good.
    std::vector<gid_t> groups{account->group};
    groups.insert(groups.end(), account->otherGroups.begin(), account->otherGroups.end());
    if (setgroups(groups.size(), groups.data()) != 0) {
        refuse(shown, as, std::string("cannot set its groups: ") + std::strerror(errno));
    }
    if (setgid(account->group) != 0) {
        refuse(shown, as, std::string("cannot set its group: ") + std::strerror(errno));
    }
    if (setuid(account->user) != 0) refuse(shown, as, std::strerror(errno));
    // Whatever the system's rules, root's rights must be gone for good.
    if (getuid() != account->user || geteuid() != account->user || getgid() != account->group ||
        getegid() != account->group || setuid(0) == 0) {
        refuse(shown, as, "root's rights remain after the change of user");
    }
}

void checkReachedByRoot(const std::string& file, const std::string& at) {
    if (geteuid() != 0) return;
    const auto refuse = [&](const std::string& directory, const std::string& cause) {
        throw RunError(code::kPathFileAccessError, file,
                       "cannot follow the link as root into " + directory, cause)
            .withTarget(at == file ? std::string() : at)
            .withHint(Hint::LinkOutOfRootsHands);
    };
    // Why another user could change the entries of a directory, or "".
    const auto notRootsAlone = [](const std::string& directory, std::string& cause) {
        struct stat st {};
        if (stat(directory.c_str(), &st) != 0) {
            cause = std::string("cannot read its owner: ") + std::strerror(errno);
        } else if (st.st_uid != 0) {
            cause = "user " + std::to_string(st.st_uid) + " owns it";
        } else if (const char* others = othersWrite(st)) {
            cause = others;
        } else {
            cause.clear();
        }
        return st;
    };
    // The directory that holds `at`, found a name at a time as the system
    // finds it, links included: each name is looked up in a directory of
    // root's alone, or in a sticky one (such as /tmp) where it is root's
    // entry, which no other user may replace. Names that are not there end
    // the search: the run then fails at the file itself, as any run would.
    std::deque<std::string> names;
    const auto putFirst = [&names](std::string_view path) {
        std::vector<std::string> parts;
        for (std::size_t from = 0; from <= path.size();) {
            const std::size_t slash = std::min(path.find('/', from), path.size());
            const std::string_view part = path.substr(from, slash - from);
            if (!part.empty() && part != ".") parts.emplace_back(part);
            from = slash + 1;
        }
        names.insert(names.begin(), parts.begin(), parts.end());
    };
    std::string current = "/";
    if (!at.starts_with('/')) {
        char buf[PATH_MAX];
        current = getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
    }
    putFirst(directoryOf(at, PathStyle::Posix));
    std::string cause;
    for (int links = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {
            current = directoryOf(current, PathStyle::Posix);
            continue;
        }
        const std::string path = current == "/" ? "/" + name : current + "/" + name;
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0) return;
        const struct stat dir = notRootsAlone(current, cause);
        if (!cause.empty() && !((dir.st_mode & S_ISVTX) != 0 && entry.st_uid == 0)) {
            refuse(current, cause);
        }
        if (!S_ISLNK(entry.st_mode)) {
            current = path;
            continue;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0 || ++links > kMostLinks) return;
        const std::string_view content(buf, static_cast<std::size_t>(n));
        if (content.starts_with('/')) current.assign(1, '/');
        putFirst(content);
    }
    // The file's own directory is root's alone, sticky or not: the run
    // writes there.
    notRootsAlone(current, cause);
    if (!cause.empty()) refuse(current, cause);
}

}  // namespace ry
