// A board that a less-trusted account owns, run by root. The account is
// made for the test and removed after it; without root's rights the tests
// are skipped. Whatever the account puts in its board (links into root's
// files, a commit record of its own making, names like the program's
// temporaries), the run ends in a refusal or as a run of the account, and
// nothing outside the board is written, moved, deleted or read into a
// bulletin.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system/strace_log.h"
#include "system/system_support.h"

namespace ry::systest {
namespace {

const std::vector<std::string> kPublish = {"/N"};

// A command of the system's account tools; its exit status.
int shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An account and a group of its own, made for one test: the group is the
// account's second one (a supplementary group). Removed on destruction,
// whatever the test's outcome.
class Account {
public:
    Account() {
        static int made = 0;
        const std::string tag = std::to_string(getpid()) + "x" + std::to_string(++made);
        name_ = "ryfgu" + tag;
        group_ = "ryfgg" + tag;
        // The account files are locked while another tool changes them
        // (other tests run at once): try again a few times.
        for (int attempt = 0; attempt < 50 && !ready_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (shell("getent group " + group_) != 0 && shell("groupadd " + group_) != 0) continue;
            ready_ = shell("getent passwd " + name_) == 0 ||
                     shell("useradd --no-create-home --shell /usr/sbin/nologin --user-group -G " +
                           group_ + " " + name_) == 0;
        }
        if (!ready_) return;
        user_ = idOf("-u");
        group_id_ = idOf("-g");
        other_group_id_ = static_cast<gid_t>(
            std::stoul(readCommand("getent group " + group_ + " | cut -d: -f3")));
    }
    ~Account() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (shell("getent passwd " + name_) != 0 || shell("userdel " + name_) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (shell("getent group " + group_) != 0 || shell("groupdel " + group_) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    /// The name of the account's supplementary group.
    const std::string& otherGroupName() const { return group_; }
    uid_t user() const { return user_; }
    gid_t group() const { return group_id_; }
    /// The account's supplementary group.
    gid_t otherGroup() const { return other_group_id_; }
    /// Gives `path` (and, for a directory, everything in it) to the account.
    void own(const fs::path& path) const {
        ASSERT_EQ(0, shell("chown -R " + std::to_string(user_) + ":" + std::to_string(group_id_) +
                           " '" + path.string() + "'"));
    }

private:
    static std::string readCommand(const std::string& command) {
        std::string text;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
            pclose(pipe);
        }
        return text.empty() ? "0" : text;
    }
    unsigned idOf(const std::string& option) const {
        return static_cast<unsigned>(std::stoul(readCommand("id " + option + " " + name_)));
    }

    std::string name_, group_;
    bool ready_ = false;
    uid_t user_ = 0;
    gid_t group_id_ = 0;
    gid_t other_group_id_ = 0;
};

#define REQUIRE_ROOT_AND_ACCOUNT(account)                                         \
    if (geteuid() != 0) GTEST_SKIP() << "needs root's rights to make an account"; \
    Account account;                                                              \
    ASSERT_TRUE(account.ready()) << "cannot make a test account"

struct Owner {
    uid_t user;
    gid_t group;
};

Owner ownerOf(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return {st.st_uid, st.st_gid};
}

// Root's files beside the board, which the board's account must not reach:
// its settings (readable and writable by root's group too), a secret,
// notes anyone may read, and a name as the program names its temporaries.
// The secret would make a quote.
constexpr std::string_view kSecret = "root's secret\r\n^\r\n";

void layRootsFiles(const Board& board) {
    board.write("../outside/important.conf", "root's settings\r\n");
    fs::permissions(board.outside() / "important.conf", fs::perms(0660));
    board.write("../outside/secret.ini", kSecret);
    fs::permissions(board.outside() / "secret.ini", fs::perms(0600));
    board.write("../outside/notes.txt", "root's notes\r\n");
    board.write("../outside/.notes.txt.backup", "root's backup of the notes\r\n");
    // Root's directories may be passed through: only the files' own
    // permissions keep the account out.
    fs::permissions(board.dir().parent_path(), fs::perms(0755));
    fs::permissions(board.outside(), fs::perms(0755));
}

// A board of three quotes that belongs to the account.
void layUsersBoard(const Board& board, const Account& account) {
    board.lay(kThreeQuotes, "1\r\n3\r\n");
    board.write(kPlainFile, "old plain bulletin\r\n");
    layRootsFiles(board);
    account.own(board.dir());
    fs::permissions(board.dir(), fs::perms(0755));
}

std::string inodeOf(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return std::to_string(st.st_ino);
}

// A commit record as the program writes it: for each entry the inode of the
// new content, whether the target existed, the temporary and the target.
struct RecordEntry {
    std::string inode;
    bool existed;
    fs::path temporary, target;
};

std::string recordText(const std::vector<RecordEntry>& entries) {
    std::string record = "ry-fg20 commit\n";
    for (const RecordEntry& e : entries) {
        record += e.inode + (e.existed ? " 1 " : " 0 ") + e.temporary.string() + '\0' +
                  e.target.string() + '\0' + '\n';
    }
    return record + "end\n";
}

void plantRecord(const Board& board, const Account& account,
                 const std::vector<RecordEntry>& entries) {
    board.write(kCommitRecord, recordText(entries));
    fs::permissions(board.dir() / kCommitRecord, fs::perms(0600));
    account.own(board.dir() / kCommitRecord);
}

struct Attack {
    std::string name;
    std::function<void(const Board&, const Account&)> lay;
};

const std::vector<Attack>& attacks() {
    static const std::vector<Attack> all = {
        {"a record puts the account's file in place of root's settings",
         [](const Board& board, const Account& account) {
             board.write("mine", "the account's settings\r\n");
             account.own(board.dir() / "mine");
             const fs::path target = board.outside() / "important.conf";
             plantRecord(board, account, {{inodeOf(target), true, board.dir() / "mine", target}});
         }},
        {"a record deletes root's notes",
         [](const Board& board, const Account& account) {
             const fs::path target = board.outside() / "notes.txt";
             plantRecord(board, account,
                         {{inodeOf(target), false, board.dir() / ".notes.XXXXXX", target}});
         }},
        {"a record moves root's secret into the board",
         [](const Board& board, const Account& account) {
             const fs::path plain = board.dir() / kPlainFile;
             const fs::path secret = board.outside() / "secret.ini";
             plantRecord(board, account,
                         {{inodeOf(plain), true, board.dir() / ".QUOTE.ASC.gone00", plain},
                          {inodeOf(secret), false, secret, board.dir() / "stolen"}});
         }},
        {"a bulletin links to a new file of root's",
         [](const Board& board, const Account&) {
             fs::remove(board.dir() / kPlainFile);
             board.symlink(kPlainFile, (board.outside() / "new.sh").string());
         }},
        {"a bulletin links to root's settings",
         [](const Board& board, const Account&) {
             board.symlink(kAnsiFile, (board.outside() / "important.conf").string());
         }},
        {"the library links to root's secret",
         [](const Board& board, const Account&) {
             fs::remove(board.dir() / kLibraryFile);
             board.symlink(kLibraryFile, (board.outside() / "secret.ini").string());
         }},
        {"the counter file links to root's secret",
         [](const Board& board, const Account&) {
             fs::remove(board.dir() / kCounterFile);
             board.symlink(kCounterFile, (board.outside() / "secret.ini").string());
         }},
        {"a bulletin links beside a name like a leftover of root's",
         [](const Board& board, const Account&) {
             fs::remove(board.dir() / kPlainFile);
             board.symlink(kPlainFile, (board.outside() / "notes.txt").string());
         }},
        {"a bulletin links to the library",
         [](const Board& board, const Account&) {
             fs::remove(board.dir() / kPlainFile);
             board.symlink(kPlainFile, kLibraryFile);
         }},
    };
    return all;
}

TEST(UntrustedBoard, EveryAttackOfItsOwnerEndsInARefusalOrARunAsTheOwner) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    for (const Attack& attack : attacks()) {
        SCOPED_TRACE(attack.name);
        Board board;
        layUsersBoard(board, account);
        attack.lay(board, account);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        const Snapshot after = board.snapshot();
        for (const auto& [name, description] : before) {
            if (name.starts_with("outside/")) {
                EXPECT_EQ(description, after.count(name) ? after.at(name) : "<gone>") << name;
            }
        }
        for (const auto& [name, description] : after) {
            EXPECT_TRUE(before.count(name) || name.starts_with("board/")) << name << " made";
            if (name.starts_with("board/")) {
                EXPECT_EQ(std::string::npos, description.find(kSecret)) << name << " holds it";
            }
        }
        if (run.status == 0) {
            // Done as the owner: what the run made is the owner's.
            for (const auto& entry : fs::directory_iterator(board.dir())) {
                EXPECT_EQ(account.user(), ownerOf(entry.path()).user) << entry.path();
            }
        } else {
            EXPECT_EQ("", failureProblem(run)) << run.err;
            EXPECT_TRUE(before == after) << differences(before, after);
        }
    }
}

TEST(UntrustedBoard, TheRunIsTheOwnersWithItsGroupsAndRootsAreGone) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    Board board;
    layUsersBoard(board, account);
    // Display directories of the account, one its own, one its second
    // group's, reached through the bulletins' links; root's group may not
    // write the counter file's directory.
    const fs::path mine = board.dir().parent_path() / "display";
    const fs::path shared = board.dir().parent_path() / "shared";
    fs::create_directory(mine);
    fs::create_directory(shared);
    account.own(mine);
    ASSERT_EQ(0, chown(shared.c_str(), 0, account.otherGroup()));
    fs::permissions(shared, fs::perms(0775));
    board.symlink(kAnsiFile, (mine / "QUOTE.ANS").string());
    fs::remove(board.dir() / kPlainFile);
    board.symlink(kPlainFile, (shared / "QUOTE.ASC").string());

    const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, readFile(mine / "QUOTE.ANS").find("A1"));
    EXPECT_NE(std::string::npos, readFile(shared / "QUOTE.ASC").find("A1"));
    EXPECT_EQ("2\r\n3\r\n", board.read(kCounterFile));
    for (const fs::path& made :
         {mine / "QUOTE.ANS", shared / "QUOTE.ASC", board.dir() / kCounterFile}) {
        EXPECT_EQ(account.user(), ownerOf(made).user) << made;
        EXPECT_EQ(account.group(), ownerOf(made).group) << made;
    }

    // Root's group is none of the account's: a file writable by root's
    // group alone is refused.
    const fs::path roots = board.dir().parent_path() / "roots";
    fs::create_directory(roots);
    ASSERT_EQ(0, chown(roots.c_str(), 0, 0));
    fs::permissions(roots, fs::perms(0775));
    fs::remove(board.dir() / kAnsiFile);
    board.symlink(kAnsiFile, (roots / "QUOTE.ANS").string());
    const Outcome refused = runProgram(board.dir(), kPublish, board.work() / "out");
    EXPECT_EQ(75, refused.status) << refused.err;
    EXPECT_FALSE(fs::exists(roots / "QUOTE.ANS"));
}

TEST(UntrustedBoard, TheSweepLeavesWhatIsNotTheOwnersAndARecordOfAnotherIsRefused) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    Board board;
    layUsersBoard(board, account);
    // Root's files in the account's board, named as the program's: a
    // leftover and a commit record such as a run of root's would leave.
    board.write(".QUOTE.ASC.ry-fg20.abc123", "root's leftover\r\n");
    const Snapshot before = board.snapshot();
    const Outcome swept = runProgram(board.dir(), kPublish, board.work() / "out");
    EXPECT_EQ(0, swept.status) << swept.err;
    EXPECT_EQ("root's leftover\r\n", board.read(".QUOTE.ASC.ry-fg20.abc123"));

    board.write(kCommitRecord, recordText({{inodeOf(board.dir() / kPlainFile), true,
                                            ".QUOTE.ASC.ry-fg20.abc123", kPlainFile}}));
    fs::permissions(board.dir() / kCommitRecord, fs::perms(0600));
    const Snapshot planted = board.snapshot();
    const Outcome refused = runProgram(board.dir(), kPublish, board.work() / "out");
    EXPECT_EQ(75, refused.status) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("it belongs to another user")) << refused.err;
    EXPECT_TRUE(planted == board.snapshot()) << differences(planted, board.snapshot());
}

TEST(UntrustedBoard, AFileRootMadeInTheBoardIsNamedWithTheCommandThatGivesItBack) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    // Root typed the file in its own shell (a counter file made anew as the
    // program advises): the run, as the board's owner, may not write it.
    for (const std::string& name : {kCounterFile, kPlainFile}) {
        SCOPED_TRACE(name);
        Board board;
        layUsersBoard(board, account);
        ASSERT_EQ(0, chown((board.dir() / name).c_str(), 0, 0));
        const Snapshot before = board.snapshot();
        const Outcome refused = runProgram(board.dir(), kPublish, board.work() / "out");
        EXPECT_EQ(75, refused.status) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find(name + ": cannot open for writing"))
            << refused.err;
        const std::string command =
            "chown -h --reference=" + board.dir().string() + " " + (board.dir() / name).string();
        EXPECT_NE(std::string::npos, refused.err.find(command)) << refused.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());

        ASSERT_EQ(0, shell("cd '" + board.dir().string() + "' && " + command));
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("2\r\n3\r\n", board.read(kCounterFile));
        EXPECT_EQ(account.user(), ownerOf(board.dir() / name).user);
    }
}

TEST(UntrustedBoard, ADirectoryOthersCanWriteIsRefusedToRoot) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    struct Case {
        std::string name;
        bool usersBoard;
        fs::perms mode;
        bool rootsGroup;  // the directory's group is root's
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the account's board, writable by its group", true, fs::perms(0775), false, true},
        {"the account's board, writable by everyone", true, fs::perms(0757), false, true},
        {"the account's board, writable by root's group", true, fs::perms(0775), true, false},
        {"root's board, writable by another group", false, fs::perms(0775), false, true},
        {"root's board, writable by everyone, sticky", false, fs::perms(01777), true, true},
        {"root's board, writable by root's group", false, fs::perms(0770), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        if (c.usersBoard) account.own(board.dir());
        ASSERT_EQ(0, chown(board.dir().c_str(), static_cast<uid_t>(-1),
                           c.rootsGroup ? 0 : account.otherGroup()));
        fs::permissions(board.dir(), c.mode);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        if (!c.refused) {
            EXPECT_EQ(0, run.status) << run.err;
            continue;
        }
        EXPECT_EQ(75, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_NE(std::string::npos, run.err.find(board.dir().string() + ": ")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("chmod go-w")) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

TEST(UntrustedBoard, TheOwnerRunsItsOwnBoardAsBefore) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    // The account's own run in a directory its group may write: no rule of
    // root's run applies.
    Board board;
    board.lay(kThreeQuotes, "1\r\n3\r\n");
    layRootsFiles(board);
    account.own(board.dir());
    fs::permissions(board.dir(), fs::perms(0775));
    const std::vector<std::string> asOwner = {
        test::findExecutable("setpriv"), "--reuid=" + std::to_string(account.user()),
        "--regid=" + std::to_string(account.group()), "--init-groups"};
    const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out", asOwner);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("2\r\n3\r\n", board.read(kCounterFile));
}

TEST(RootsBoard, ALinkIsFollowedOnlyThroughDirectoriesThatAreRootsAlone) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    // Root's board; each file leads through a link in the directory beside
    // it to the file proper there, as a door account's display directory
    // would hold it. Whoever may write that directory may point the second
    // link at any file of root's.
    struct Where {
        std::string name;
        std::function<void(const Board&, const Account&)> lay;
        std::string cause;  // "" where the run goes through
        bool atProper = false;  // refused at the file proper, past root's own link
    };
    const std::vector<Where> places = {
        {"a directory of the account",
         [](const Board& board, const Account& other) { other.own(board.outside()); },
         "user " + account.name() + " (" + std::to_string(account.user()) + ") owns it"},
        {"root's directory, writable by the account's group",
         [](const Board& board, const Account& other) {
             ASSERT_EQ(0, chown(board.outside().c_str(), 0, other.otherGroup()));
             fs::permissions(board.outside(), fs::perms(0775));
         },
         "the users of its group " + account.otherGroupName() + " (" +
             std::to_string(account.otherGroup()) + ") can write it"},
        {"root's directory, writable by everyone, sticky",
         [](const Board& board, const Account&) {
             fs::permissions(board.outside(), fs::perms(01777));
         },
         "every user can write it", true},
        {"root's directory, writable by root's group",
         [](const Board& board, const Account&) {
             ASSERT_EQ(0, chown(board.outside().c_str(), 0, 0));
             fs::permissions(board.outside(), fs::perms(0775));
         },
         ""},
        {"root's directory that only root can write",
         [](const Board& board, const Account&) {
             fs::permissions(board.outside(), fs::perms(0755));
         },
         ""},
    };
    for (const std::string& file : {kAnsiFile, kLibraryFile, kCounterFile}) {
        for (const Where& where : places) {
            SCOPED_TRACE(file + " through " + where.name);
            Board board;
            board.lay(kThreeQuotes, "1\r\n3\r\n");
            board.write(kAnsiFile, "old ansi bulletin\r\n");
            const std::string content = board.read(file);
            fs::remove(board.dir() / file);
            board.write("../outside/proper", content);
            board.symlink(file, (board.outside() / file).string());
            fs::create_symlink("proper", board.outside() / file);
            where.lay(board, account);
            const Snapshot before = board.snapshot();
            const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
            if (where.cause.empty()) {
                ASSERT_EQ(0, run.status) << run.err;
                EXPECT_NE(std::string::npos, board.read(kAnsiFile).find("A1"));
                EXPECT_EQ("2\r\n3\r\n", board.read(kCounterFile));
                continue;
            }
            EXPECT_EQ(75, run.status) << run.err;
            EXPECT_EQ("", failureProblem(run));
            const fs::path refusedAt = board.outside() / (where.atProper ? "proper" : file);
            const std::string told = file + " -> " + refusedAt.string() +
                                     ": cannot follow the link as root into " +
                                     board.outside().string() + ": " + where.cause;
            EXPECT_NE(std::string::npos, run.err.find(told)) << run.err;
            EXPECT_NE(std::string::npos, run.err.find("User=")) << run.err;
            EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
        }
    }
}

TEST(RootsBoard, ADirectoryOfRootsFoundThroughAnotherUsersDirectoryIsNotFollowed) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    // The link names a path through the account's directory, where the
    // account has put a link to root's own directory in place of the one
    // the path meant: that one is root's alone, the way there is not.
    for (const std::string& file : {kAnsiFile, kLibraryFile, kCounterFile}) {
        SCOPED_TRACE(file);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        board.write(kAnsiFile, "old ansi bulletin\r\n");
        const fs::path door = board.outside() / "door";
        const fs::path vault = board.outside() / "vault";
        fs::create_directory(door);
        fs::create_directory(vault);
        fs::permissions(vault, fs::perms(0700));
        const std::string content = board.read(file);
        board.write("../outside/vault/" + file, content);
        fs::remove(board.dir() / file);
        board.symlink(file, (door / "display" / file).string());
        fs::create_symlink(vault, door / "display");
        account.own(door);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        EXPECT_EQ(75, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        const std::string told = ": cannot follow the link as root into " + door.string() +
                                 ": user " + account.name() + " (" +
                                 std::to_string(account.user()) + ") owns it";
        EXPECT_NE(std::string::npos, run.err.find(told)) << run.err;
        EXPECT_EQ(content, readFile(vault / file));
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

// A command run as the account, with its groups: what another user of the
// system can do. Its exit status.
int asAccount(const Account& account, const std::string& command) {
    return shell(test::findExecutable("setpriv") + " --reuid=" + std::to_string(account.user()) +
                 " --regid=" + std::to_string(account.group()) + " --init-groups sh -c '" +
                 command + "'");
}

// An access list entry set with setfacl on `path`.
void setAccess(const fs::path& path, const std::string& entries, bool defaults = false) {
    ASSERT_EQ(0, shell("setfacl " + std::string(defaults ? "-d " : "") + "-m " + entries + " '" +
                       path.string() + "'"))
        << "setfacl " << entries;
}

std::string called(const std::string& kind, const std::string& name, unsigned id) {
    return kind + " " + name + " (" + std::to_string(id) + ")";
}

TEST(RootsBoard, WhoeverAnAccessListLetsChangeTheWayCannotSteerTheRun) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    if (shell("command -v setfacl") != 0) GTEST_SKIP() << "setfacl is not installed";
    const std::string user = called("user", account.name(), account.user());
    const std::string group = called("group", account.otherGroupName(), account.otherGroup());
    struct Case {
        std::string name;
        std::function<void(const Board&)> lay;
        std::string told;  // what the message says, {outside} for that directory; "" where
                           // the run publishes
    };
    const auto plant = [&account](const std::string& name, const fs::path& to) {
        return [&account, name, to](const Board& board) {
            const fs::path at = board.dir() / name;
            ASSERT_EQ(0, asAccount(account, "rm -f \"" + at.string() + "\" && ln -s \"" +
                                                to.string() + "\" \"" + at.string() + "\""));
        };
    };
    const std::vector<Case> cases = {
        {"the account's entry on root's board, a bulletin linked to root's settings",
         [&](const Board& board) {
             setAccess(board.dir(), "u:" + account.name() + ":rwx");
             plant(kAnsiFile, board.outside() / "important.conf")(board);
         },
         ": is no board for a run as root: " + user + " can write it, by its access list"},
        {"the account's group's entry, a bulletin linked to root's settings",
         [&](const Board& board) {
             setAccess(board.dir(), "g:" + account.otherGroupName() + ":rwx");
             plant(kAnsiFile, board.outside() / "important.conf")(board);
         },
         ": is no board for a run as root: the users of " + group +
             " can write it, by its access list"},
        {"the account's entry, the library linked to root's secret",
         [&](const Board& board) {
             setAccess(board.dir(), "u:" + account.name() + ":rwx");
             plant(kLibraryFile, board.outside() / "secret.ini")(board);
         },
         user + " can write it, by its access list"},
        {"root's directory on the way with the account's entry",
         [&](const Board& board) {
             fs::create_directory(board.outside() / "display");
             fs::remove(board.dir() / kAnsiFile);
             board.symlink(kAnsiFile, (board.outside() / "display" / kAnsiFile).string());
             setAccess(board.outside(), "u:" + account.name() + ":rwx");
         },
         ": cannot follow the link as root into {outside}: " + user +
             " can write it, by its access list"},
        {"a name not there yet in root's sticky directory",
         [&](const Board& board) {
             fs::permissions(board.outside(), fs::perms(01777));
             fs::remove(board.dir() / kAnsiFile);
             board.symlink(kAnsiFile, (board.outside() / "dsp" / kAnsiFile).string());
         },
         ": cannot follow the link as root into {outside}: every user can write it"},
        // What lets no other user write leaves a root's board as it was.
        {"a reading entry for the account",
         [&](const Board& board) { setAccess(board.dir(), "u:" + account.name() + ":rx"); }, ""},
        {"a masked entry for the account",
         [&](const Board& board) {
             setAccess(board.dir(), "u:" + account.name() + ":rwx,m::rx");
         },
         ""},
        {"a default entry for the account",
         [&](const Board& board) {
             setAccess(board.dir(), "u:" + account.name() + ":rwx", true);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        board.write(kAnsiFile, "old ansi bulletin\r\n");
        layRootsFiles(board);
        c.lay(board);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        if (c.told.empty()) {
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_NE(std::string::npos, board.read(kAnsiFile).find("A1"));
            continue;
        }
        std::string told = c.told;
        if (const auto at = told.find("{outside}"); at != std::string::npos) {
            told.replace(at, 9, board.outside().string());
        }
        EXPECT_EQ(75, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_NE(std::string::npos, run.err.find(told)) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
        EXPECT_EQ(std::string::npos, run.out.find("root's secret"));
    }
}

TEST(UntrustedBoard, AnEntryForAThirdAccountOrATerminalIsRefused) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    if (shell("command -v setfacl") != 0) GTEST_SKIP() << "setfacl is not installed";
    const struct {
        std::string name;
        std::function<void(const Board&)> lay;
        std::string told;
    } cases[] = {
        {"root's group and an entry for a third account",
         [](const Board& board) {
             ASSERT_EQ(0, chown(board.dir().c_str(), static_cast<uid_t>(-1), 0));
             setAccess(board.dir(), "u:nobody:rwx");
         },
         ": is no board for a run as root: " + called("user", "nobody", 65534) +
             " can write it, by its access list"},
        {"a bulletin linked to the terminal",
         [](const Board& board) { board.symlink(kAnsiFile, "/dev/tty"); },
         "QUOTE.ANS -> /dev/tty: cannot replace: it is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        layUsersBoard(board, account);
        c.lay(board);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
        EXPECT_EQ(75, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_NE(std::string::npos, run.err.find(c.told)) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

TEST(RootsBoard, AReplacedBulletinStillLetsItsReadersReadIt) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    if (shell("command -v setfacl") != 0) GTEST_SKIP() << "setfacl is not installed";
    Board board;
    board.lay(kThreeQuotes, "1\r\n3\r\n");
    board.write(kAnsiFile, "old ansi bulletin\r\n");
    board.chmod(kAnsiFile, fs::perms(0640));
    fs::permissions(board.dir().parent_path(), fs::perms(0755));
    fs::permissions(board.dir(), fs::perms(0755));
    setAccess(board.dir() / kAnsiFile, "u:" + account.name() + ":r");
    const std::string read = "cat \"" + (board.dir() / kAnsiFile).string() + "\"";
    ASSERT_EQ(0, asAccount(account, read));
    const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, board.read(kAnsiFile).find("A1"));
    EXPECT_EQ(0, asAccount(account, read));
    EXPECT_EQ(1, asAccount(account, "test -w \"" + (board.dir() / kAnsiFile).string() + "\""));
}

// The account swaps a name on the way of root's link, as fast as it can,
// for a link to a directory of root's and back to nothing: every run is
// refused, whichever it meets, root's bulletin there is never written and
// root's secret library there never read into a bulletin. The library's
// link first, then the bulletin's.
TEST(RootsBoard, ANameOnTheWaySwappedInALoopNeverLeadsTheRunIntoRootsFiles) {
    REQUIRE_ROOT_AND_ACCOUNT(account);
    Board board;
    board.lay(kThreeQuotes, "1\r\n3\r\n");
    layRootsFiles(board);
    const fs::path sticky = board.outside() / "d";
    const fs::path vault = board.outside() / "vault";
    fs::create_directory(sticky);
    fs::create_directory(vault);
    fs::permissions(sticky, fs::perms(01777));
    board.write("../outside/vault/" + kAnsiFile, "root's own bulletin\r\n");
    board.write("../outside/vault/" + kLibraryFile, kSecret);
    fs::permissions(vault / kLibraryFile, fs::perms(0600));
    const std::string swap = "while :; do ln -s \"" + vault.string() + "\" \"" +
                             (sticky / "dsp").string() + "\" 2>/dev/null; rm -f \"" +
                             (sticky / "dsp").string() + "\"; done";
    const pid_t racer = fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        // The account's own process, its rights alone.
        const gid_t groups[] = {account.group()};
        if (setgroups(1, groups) != 0 || setgid(account.group()) != 0 ||
            setuid(account.user()) != 0) {
            _exit(1);
        }
        execl("/bin/sh", "sh", "-c", swap.c_str(), static_cast<char*>(nullptr));
        _exit(1);
    }
    constexpr int kRuns = 150;
    int refused = 0;
    for (const std::string& file : {kLibraryFile, kAnsiFile}) {
        SCOPED_TRACE(file);
        if (file == kAnsiFile) board.lay(kThreeQuotes, "1\r\n3\r\n");
        fs::remove(board.dir() / file);
        board.symlink(file, (sticky / "dsp" / file).string());
        for (int i = 0; i < kRuns; ++i) {
            const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out");
            refused += run.status == 75 ? 1 : 0;
            EXPECT_EQ(75, run.status) << run.err;
            ASSERT_EQ("root's own bulletin\r\n", readFile(vault / kAnsiFile)) << "after " << i;
            ASSERT_EQ(std::string::npos, run.out.find("root's secret")) << "after " << i;
            ASSERT_FALSE(board.exists(kPlainFile)) << "after " << i;
        }
        fs::remove(board.dir() / file);
    }
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    EXPECT_EQ(2 * kRuns, refused);
    std::vector<std::string> inVault;
    for (const auto& entry : fs::directory_iterator(vault)) inVault.push_back(entry.path().filename());
    std::sort(inVault.begin(), inVault.end());
    EXPECT_EQ((std::vector<std::string>{kAnsiFile, kLibraryFile}), inVault);
}

// ---------------------------------------------------------------------------
// A commit record that is not the program's own, in any board: the run
// fails at once, says what is wrong and what to do, and changes nothing.

// A record as a run killed while it replaced QUOTE.ASC would have left it:
// the new content in place, the old one under the temporary's name, both
// named as the run names them.
std::vector<RecordEntry> plausibleEntries(const Board& board) {
    return {{inodeOf(board.dir() / kPlainFile), true, ".QUOTE.ASC.ry-fg20.abc123", kPlainFile}};
}

TEST(ForeignRecord, ARecordNotOfTheProgramsMakingFailsTheRunAndChangesNothing) {
    struct Case {
        std::string name;
        std::function<void(const Board&)> lay;
        std::string cause;  // what the message says is wrong
    };
    const auto record = [](std::function<std::vector<RecordEntry>(const Board&)> entries) {
        return [entries](const Board& board) {
            board.write(kCommitRecord, recordText(entries(board)));
            fs::permissions(board.dir() / kCommitRecord, fs::perms(0600));
        };
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const Board& board) { mkfifo((board.dir() / kCommitRecord).c_str(), 0600); },
         "it is no regular file"},
        {"a directory",
         [](const Board& board) { fs::create_directory(board.dir() / kCommitRecord); },
         "it is no regular file"},
        {"a link to a record",
         [](const Board& board) {
             board.write("../outside/record", recordText(plausibleEntries(board)));
             board.symlink(kCommitRecord, (board.outside() / "record").string());
         },
         "it is a symbolic link"},
        {"a record others can write",
         [](const Board& board) {
             board.write(kCommitRecord, recordText(plausibleEntries(board)));
             fs::permissions(board.dir() / kCommitRecord, fs::perms(0666));
         },
         "other users can write it"},
        {"a record larger than any the program writes",
         [](const Board& board) {
             board.write(kCommitRecord, "ry-fg20 commit\n" + std::string(1 << 20, 'x'));
         },
         "it is larger than"},
        {"an entry for the library", record([](const Board& board) {
             return std::vector<RecordEntry>{{inodeOf(board.dir() / kLibraryFile), true,
                                              ".RY-QUOTE.LIB.ry-fg20.abc123", kLibraryFile}};
         }),
         "which this run does not write"},
        {"an entry whose temporary is not the program's", record([](const Board& board) {
             return std::vector<RecordEntry>{
                 {inodeOf(board.dir() / kPlainFile), true, "mine", kPlainFile}};
         }),
         "is not named as the program names its temporaries"},
        {"an entry whose temporary is in another directory", record([](const Board& board) {
             return std::vector<RecordEntry>{{inodeOf(board.dir() / kPlainFile), true,
                                              board.outside() / ".QUOTE.ASC.ry-fg20.abc123",
                                              kPlainFile}};
         }),
         "is not named as the program names its temporaries"},
        {"two entries for one bulletin", record([](const Board& board) {
             auto entries = plausibleEntries(board);
             entries.push_back(entries.front());
             return entries;
         }),
         "more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        board.write(kPlainFile, "old plain bulletin\r\n");
        board.write(".QUOTE.ASC.ry-fg20.abc123", "what the record says is the old bulletin\r\n");
        board.write("mine", "a file of the board's owner\r\n");
        c.lay(board);
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out", {},
                                       std::chrono::milliseconds(5000));
        EXPECT_EQ(75, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        const std::string told = "ry-fg20: " + kCommitRecord + ": ";
        EXPECT_NE(std::string::npos, run.err.find(told)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.cause)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("hint: ")) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

// A link put where the commit record goes while the run is held just
// before it writes the record: the record is made new, so the run fails
// and takes its files back, and the link's target never gets its text.
TEST(ForeignRecord, ALinkPutInTheRecordsPlaceWhileTheRunWorksIsNotWrittenThrough) {
    if (auto why = straceUnusable()) FAIL() << *why;
    const auto lay = [](const Board& board) {
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        board.write(kPlainFile, "old plain bulletin\r\n");
        layRootsFiles(board);
    };
    Board clean;
    lay(clean);
    ASSERT_EQ(0, runProgram(clean.dir(), kPublish, clean.work() / "out",
                            straceCommand(clean.work() / "log", "openat"))
                     .status);
    int occurrence = 0;
    for (const TracedCall& call : readStraceLog(clean.work() / "log")) {
        if (call.path() == kCommitRecord && call.args.find("O_CREAT") != std::string::npos) {
            occurrence = call.occurrence;
        }
    }
    ASSERT_GT(occurrence, 0) << "no opening of the record";

    Board board;
    lay(board);
    const Snapshot before = board.snapshot();
    std::vector<std::string> argv =
        straceCommand("/dev/null", "openat",
                      {"openat:delay_enter=3000000:when=" + std::to_string(occurrence)});
    argv.push_back(programPath());
    argv.insert(argv.end(), kPublish.begin(), kPublish.end());
    Process process(argv, board.dir(), board.work() / "out");
    // Held: at the entry of an open, every output's temporary made.
    bool held = false;
    for (int i = 0; i < 4000 && !held; ++i) {
        std::ifstream children("/proc/" + std::to_string(process.pid()) + "/task/" +
                               std::to_string(process.pid()) + "/children");
        long child = 0;
        const auto names = board.list();
        const auto made = std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name.find(".ry-fg20.") != std::string::npos;
        });
        if (children >> child && made == 3) {
            std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
            long number = -1;
            held = (syscall >> number) && number == SYS_openat;
        }
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held) << "the run was never held at the record";
    fs::create_symlink(board.outside() / "important.conf", board.dir() / kCommitRecord);
    const Outcome run = process.wait();
    EXPECT_NE(0, run.status);
    EXPECT_EQ("", failureProblem(run));
    EXPECT_NE(std::string::npos, run.err.find("cannot write the commit record")) << run.err;
    EXPECT_EQ("root's settings\r\n", readFile(board.outside() / "important.conf"));
    fs::remove(board.dir() / kCommitRecord);
    EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
}

// ---------------------------------------------------------------------------
// Limits of the process, for any board.

std::vector<std::string> withLimit(const std::string& limit) {
    return {test::findExecutable("prlimit"), limit, "--"};
}

// The run with standard output and error on pipes, which no limit on the
// size of files holds for; what it wrote is read back after it ended (a
// few kilobytes, which a pipe holds).
Outcome runThroughPipes(const Board& board, const std::vector<std::string>& prefix) {
    const fs::path out = board.work() / "out";
    const fs::path err = board.work() / "out.err";
    int ends[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path& path = i == 0 ? out : err;
        EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
        ends[i] = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    Outcome run = runProgram(board.dir(), kPublish, out, prefix);
    for (int i = 0; i < 2; ++i) {
        std::string& text = i == 0 ? run.out : run.err;
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[i], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(ends[i]);
    }
    return run;
}

TEST(ProcessLimits, AFileSizeLimitIsAFullDiskWithNothingLeft) {
    for (const std::string size : {"0", "1", "600"}) {
        SCOPED_TRACE("file size limit " + size);
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        board.write(kPlainFile, "old plain bulletin\r\n");
        const Snapshot before = board.snapshot();
        const Outcome run = runThroughPipes(board, withLimit("--fsize=" + size));
        EXPECT_EQ(61, run.status) << run.err;
        EXPECT_EQ("", failureProblem(run));
        EXPECT_NE(std::string::npos, run.err.find("File too large (error 61)")) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

TEST(ProcessLimits, TooFewDescriptorsNameTheFileThatCouldNotBeOpened) {
    // The sanitizers' runtime tests memory through a pipe of its own, which
    // a limit this low denies it: it then reports every virtual call.
    if (std::getenv("RY_FG20_SANITIZED") != nullptr) {
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    }
    // Standard input, output and error and the board's lock leave no
    // descriptor for the counter file; one more leaves none for the
    // temporary of the first bulletin, the library being open.
    struct Case {
        std::string limit, message;
    };
    for (const Case& c : {Case{"4", kCounterFile + ": cannot open: Too many open files (error 53)"},
                          Case{"5", kPlainFile + ": cannot write a temporary file in "}}) {
        SCOPED_TRACE(c.limit + " descriptors");
        Board board;
        board.lay(kThreeQuotes, "1\r\n3\r\n");
        const Snapshot before = board.snapshot();
        const Outcome run = runProgram(board.dir(), kPublish, board.work() / "out",
                                       withLimit("--nofile=" + c.limit));
        EXPECT_EQ("", failureProblem(run));
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("commit record")) << run.err;
        EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
    }
}

TEST(ProcessLimits, AnAccountFileThatCannotBeReadIsNamedNotTakenForEmpty) {
    if (std::getenv("RY_FG20_SANITIZED") != nullptr) {
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    }
    REQUIRE_ROOT_AND_ACCOUNT(account);
    Board board;
    layUsersBoard(board, account);
    const Snapshot before = board.snapshot();
    // Standard input, output and error and the board's directory leave no
    // descriptor for the password file.
    const Outcome run =
        runProgram(board.dir(), kPublish, board.work() / "out", withLimit("--nofile=4"));
    EXPECT_EQ(75, run.status) << run.err;
    EXPECT_EQ("", failureProblem(run));
    EXPECT_NE(std::string::npos, run.err.find("/etc/passwd: cannot read it to act as the board "
                                              "directory's owner: Too many open files"))
        << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("is not in /etc/passwd")) << run.err;
    EXPECT_TRUE(before == board.snapshot()) << differences(before, board.snapshot());
}

}  // namespace
}  // namespace ry::systest
