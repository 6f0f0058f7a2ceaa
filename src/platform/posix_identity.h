#pragma once
// Whose rights a run on a POSIX system has (the file layer's part). A run
// with root's rights in a board that belongs to another user does the work
// as that user: the system then refuses, for the run, whatever the user
// could not do (follow a link into root's files, replace a file of another
// user, read a file it may not read). A board directory that users other
// than its owner can write, by its permission bits or its access list, is
// refused to such a run outright, since what they put there would be
// obeyed with its owner's rights. Who besides its owner may write a file or
// a directory is told here too, in words that name the accounts.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ry {

/// A user as the system's account files give it.
struct Account {
    std::string name;
    uid_t user = 0;
    gid_t group = 0;                 // the primary group
    std::vector<gid_t> otherGroups;  // the groups that list the user as a member
};

/// The account of `user` in the text of /etc/passwd and /etc/group, read as
/// the C library reads these files: blanks before a line and before each
/// member of a group ignored, lines of the old network compatibility
/// ("+name", "-name") skipped, the first line of a number the one that
/// counts. None when the password file has no line for it.
std::optional<Account> findAccount(uid_t user, std::string_view passwd, std::string_view groups);

/// The name that the account file `text` (/etc/passwd or /etc/group) gives
/// the number `id`, read as `findAccount` reads it; none where it has none.
std::optional<std::string> accountName(unsigned long id, std::string_view text);

/// The name /etc/passwd gives `user`, or /etc/group gives `group`; "" where
/// it gives none or cannot be read (for naming accounts in messages).
std::string userName(uid_t user);
std::string groupName(gid_t group);

/// "user NAME (NUMBER)", or "user NUMBER" where /etc/passwd has no name.
std::string userCalled(uid_t user);

/// Why users other than root and the owner of the file or directory open
/// as `fd` (`st` its status) could write it, by its bits or its access
/// list, in words that name them; "" where none can.
std::string othersWhoWrite(int fd, const struct stat& st);

/// The extended attribute that holds a file's access list.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";

/// The access list of the file open as `fd` as the system stores it; none
/// where it has none or the file system keeps none; an empty text where it
/// cannot be read (a list that counts as unreadable).
std::optional<std::string> accessListOf(int fd);

/// When the process has root's rights: judges the board directory, open as
/// `directory`, and takes the identity of its owner where that is another
/// user, for the rest of the process. `shown` names the directory in
/// messages. Throws RunError(75) for a directory others may write, or whose
/// owner is no user of this system, for an account file that cannot be
/// read (named as the file), and when the identity cannot be taken.
/// Does nothing for a run without root's rights.
void actForBoardOwner(int directory, const std::string& shown);

}  // namespace ry
