#pragma once
// Whose rights a run on a POSIX system has (the file layer's part). A run
// with root's rights in a board that belongs to another user does the work
// as that user: the system then refuses, for the run, whatever the user
// could not do (follow a link into root's files, replace a file of another
// user, read a file it may not read). A board directory that users other
// than its owner can write is refused to such a run outright, since what
// they put there would be obeyed with its owner's rights; so is a link of
// root's own board that leads through a directory another user could
// change.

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

/// The account of `user` in the text of /etc/passwd and /etc/group; none
/// when the password file has no line for it.
std::optional<Account> findAccount(uid_t user, std::string_view passwd, std::string_view groups);

/// When the process has root's rights: judges the board directory, open as
/// `directory`, and takes the identity of its owner where that is another
/// user, for the rest of the process. `shown` names the directory in
/// messages. Throws RunError(75) for a directory others may write, or whose
/// owner is no user of this system, for an account file that cannot be
/// read (named as the file), and when the identity cannot be taken.
/// Does nothing for a run without root's rights.
void actForBoardOwner(int directory, const std::string& shown);

/// When the process has root's rights: refuses, with RunError(75), the
/// path `at` that the run reached through a link of the board's file
/// `file` (a link on the way, or the file it leads to) where the directory
/// that holds it is not root's alone (owned by root, written by none but
/// root and root's group), or is found through one that is not (a sticky
/// directory's entry of root's aside): another user could put a link to
/// any file of root's there. Does nothing for a run without root's rights.
void checkReachedByRoot(const std::string& file, const std::string& at);

}  // namespace ry
