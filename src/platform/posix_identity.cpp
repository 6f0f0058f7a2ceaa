// Taking the identity of a board's owner on a POSIX system. The accounts are
// read from /etc/passwd and /etc/group themselves: a statically linked
// program has no name service modules to load, and the systemd unit gives a
// run no socket to ask a directory service through.

#include "platform/posix_identity.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "base/run_error.h"
#include "platform/file_checks.h"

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

// A blank as the C library's readers skip it.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    return text;
}

// A number field: blanks and a plus sign may come first, nothing after.
template <typename Id>
std::optional<Id> idOf(std::string_view text) {
    text = withoutLeadingBlanks(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    Id id{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return id;
}

// Calls `each` with the fields of every line of `text` that names an
// account: blanks before a line are skipped, so are empty lines, comments
// and the old network compatibility lines ("+name", "-name"), which name
// none.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = withoutLeadingBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == '#' || line[0] == '+' || line[0] == '-') continue;
        each(fieldsOf(line));
    }
}

// A group's members, split at commas: blanks before a member are skipped,
// empty members dropped, the rest of each taken as it is.
bool listsMember(std::string_view members, std::string_view name) {
    for (;;) {
        const std::size_t comma = members.find(',');
        const std::string_view member = withoutLeadingBlanks(members.substr(0, comma));
        if (!member.empty() && member == name) return true;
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

// An account file's text, or "" where it cannot be read: for naming
// accounts in messages only.
std::string accountFileOrNothing(const char* path) {
    try {
        return accountFile(path);
    } catch (const RunError&) {
        return "";
    }
}

}  // namespace

#if defined(__linux__)
// The access list of `fd`: a descriptor that only names a directory (as a
// walk opens them) is opened again to read it.
std::optional<std::string> accessListOf(int fd) {
    std::string list(256, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = fgetxattr(fd, kAccessListAttribute, list.data(), list.size());
        if (n >= 0) {
            list.resize(static_cast<std::size_t>(n));
            return list;
        }
        if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return std::nullopt;
        if (errno == EBADF) {
            const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (readable < 0) return std::string();
            std::optional<std::string> reopened = accessListOf(readable);
            close(readable);
            return reopened;
        }
        if (errno != ERANGE) return std::string();
        list.resize(list.size() * 4);
    }
    return std::string();
}
#else
// Where the system offers no access lists as attributes, the bits say it all.
std::optional<std::string> accessListOf(int) {
    return std::nullopt;
}
#endif

namespace {

std::string groupCalled(gid_t group) {
    const std::string name = groupName(group);
    return "group " +
           (name.empty() ? std::to_string(group) : name + " (" + std::to_string(group) + ")");
}

[[noreturn]] void refuse(const std::string& shown, const std::string& action,
                         const std::string& cause, Hint hint = Hint::None) {
    throw RunError(code::kPathFileAccessError, shown, action, cause).withHint(hint);
}

}  // namespace

std::optional<std::string> accountName(unsigned long id, std::string_view text) {
    std::optional<std::string> name;
    forEachLine(text, [&](const std::vector<std::string_view>& fields) {
        if (!name && fields.size() >= 3 && !fields[0].empty() &&
            idOf<unsigned long>(fields[2]) == id) {
            name = std::string(fields[0]);
        }
    });
    return name;
}

std::string userName(uid_t user) {
    return accountName(user, accountFileOrNothing("/etc/passwd")).value_or("");
}

std::string groupName(gid_t group) {
    return accountName(group, accountFileOrNothing("/etc/group")).value_or("");
}

std::string userCalled(uid_t user) {
    const std::string name = userName(user);
    return "user " +
           (name.empty() ? std::to_string(user) : name + " (" + std::to_string(user) + ")");
}

std::string othersWhoWrite(int fd, const struct stat& st) {
    const OtherWriter writer = otherWriter(st.st_uid, st.st_gid, st.st_mode, accessListOf(fd));
    switch (writer.kind) {
        case OtherWriter::Kind::None:
            return "";
        case OtherWriter::Kind::EveryUser:
            return "every user can write it";
        case OtherWriter::Kind::OwningGroup:
            return "the users of its " + groupCalled(writer.id) + " can write it";
        case OtherWriter::Kind::User:
            return userCalled(writer.id) + " can write it, by its access list";
        case OtherWriter::Kind::Group:
            return "the users of " + groupCalled(writer.id) + " can write it, by its access list";
        case OtherWriter::Kind::Unreadable:
            break;
    }
    return "its access list cannot be read";
}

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
    if (const std::string cause = othersWhoWrite(directory, st); !cause.empty()) {
        refuse(shown, "is no board for a run as root", cause, Hint::BoardWritableByOthers);
    }
    if (st.st_uid == 0) return;

    const std::string passwd = accountFile("/etc/passwd");
    const auto account = findAccount(st.st_uid, passwd, accountFile("/etc/group"));
    const std::string owner = "cannot act as the owner of the board directory";
    if (!account) {
        refuse(shown, owner, userCalled(st.st_uid) + " is not in /etc/passwd");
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

}  // namespace ry
