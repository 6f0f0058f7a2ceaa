// Finding the account of a board's owner in the text of the account files.

#include "platform/posix_identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <optional>
#include <string>
#include <vector>

namespace ry {
namespace {

constexpr std::string_view kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "# a comment line\n"
    "bbs:x:1000:1000:BBS doors:/srv/bbs:/bin/sh\n"
    "bbs2:x:1000:1999::/:/bin/sh\n"  // a second line for the same number
    "odd:x:12x:1000::/:/bin/sh\n"
    "short:x:1001\n"
    "sysop:x:1002:100:Sysop:/home/sysop:/bin/bash";  // no final line end

constexpr std::string_view kGroups =
    "root:x:0:\n"
    "users:x:100:sysop\n"
    "bbs:x:1000:bbs\n"          // the primary group, listed again
    "doors:x:2000:sysop,bbs\n"  // the account among others
    "bbsadmin:x:2001:bbsa,xbbs\n"
    "display:x:2002:bbs,bbs\n"
    "broken:x:nope:bbs\n";

TEST(FindAccount, ReadsTheUserItsGroupAndTheGroupsThatListIt) {
    struct Case {
        uid_t user;
        std::optional<std::string> name;
        gid_t group;
        std::vector<gid_t> otherGroups;
    };
    const std::vector<Case> cases = {
        {0, "root", 0, {}},
        // The first line of a number is the one the system uses.
        {1000, "bbs", 1000, {2000, 2002}},
        {1002, "sysop", 100, {2000}},
        {12, std::nullopt, 0, {}},    // "12x" is no number
        {1001, std::nullopt, 0, {}},  // too few fields
        {4242, std::nullopt, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const auto account = findAccount(c.user, kPasswd, kGroups);
        ASSERT_EQ(c.name.has_value(), account.has_value());
        if (!account) continue;
        EXPECT_EQ(*c.name, account->name);
        EXPECT_EQ(c.user, account->user);
        EXPECT_EQ(c.group, account->group);
        EXPECT_EQ(c.otherGroups, account->otherGroups);
    }
}


// The lines the C library passes over or reads otherwise than a plain
// split would: the old network compatibility lines before the real ones,
// blanks before a line and before a group's members.
constexpr std::string_view kCompatPasswd =
    "+mal::0:0:::\n"  // would give root's group
    "-bbs:x:1000:0::/:/bin/sh\n"
    "  mal:x:1001:1001::/home/mal:/bin/sh\n"
    "bbs:x:1000:1000::/srv/bbs:/bin/sh\n"
    "\t# an indented comment\n"
    "spaced:x: 1003:+1003::/:/bin/sh\n";

constexpr std::string_view kCompatGroups =
    "+:::\n"
    "+wheel:x:0:mal,bbs\n"  // names no group
    "-doors:x:2000:mal\n"
    "doors:x:2000:mal, alice,  bbs\n"
    "display:x:2002:alice ,bbs ,\n"  // a blank after a name is part of it
    "mal:x:1001:\n"
    "board:x:2003:,,mal,\n"
    " indented:x:2004:bbs\n";

TEST(FindAccount, ReadsTheLinesAsTheCLibraryDoes) {
    struct Case {
        uid_t user;
        std::optional<std::string> name;
        gid_t group;
        std::vector<gid_t> otherGroups;
    };
    const std::vector<Case> cases = {
        {1001, "mal", 1001, {2000, 2003}},
        {1000, "bbs", 1000, {2000, 2004}},
        {0, std::nullopt, 0, {}},  // only the compatibility line has 0
        {1003, "spaced", 1003, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const auto account = findAccount(c.user, kCompatPasswd, kCompatGroups);
        ASSERT_EQ(c.name.has_value(), account.has_value());
        if (!account) continue;
        EXPECT_EQ(*c.name, account->name);
        EXPECT_EQ(c.group, account->group);
        EXPECT_EQ(c.otherGroups, account->otherGroups);
    }
    // Messages name the accounts as the same lines do.
    const struct {
        unsigned long id;
        std::string_view text;
        std::optional<std::string> name;
    } names[] = {
        {1001, kCompatPasswd, "mal"},     {0, kCompatPasswd, std::nullopt},
        {2000, kCompatGroups, "doors"},   {0, kCompatGroups, std::nullopt},
        {1000, kPasswd, "bbs"},           {4242, kPasswd, std::nullopt},
        {2004, kCompatGroups, "indented"},
    };
    for (const auto& n : names) EXPECT_EQ(accountName(n.id, n.text), n.name) << n.id;
}


std::string wholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// This machine's own accounts: each is what the C library finds for it, its
// groups those the C library gives the account when it logs in (id -G).
TEST(FindAccount, FindsEveryAccountOfThisSystemAsTheCLibraryDoes) {
    const std::string passwdText = wholeFile("/etc/passwd");
    const std::string groupText = wholeFile("/etc/group");
    ASSERT_FALSE(passwdText.empty());
    std::vector<std::pair<std::string, uid_t>> users;
    setpwent();
    while (const struct passwd* entry = getpwent()) users.emplace_back(entry->pw_name, entry->pw_uid);
    endpwent();
    int compared = 0;
    for (const auto& [name, user] : users) {
        const struct passwd* first = getpwuid(user);
        if (first == nullptr || name != first->pw_name) continue;  // a second line of a number
        // The system tests' accounts come and go while this runs.
        if (name.starts_with("ryfg")) continue;
        SCOPED_TRACE(name);
        const gid_t primary = first->pw_gid;
        const auto account = findAccount(user, passwdText, groupText);
        ASSERT_TRUE(account.has_value());
        EXPECT_EQ(account->name, name);
        EXPECT_EQ(account->group, primary);
        int count = 256;
        std::vector<gid_t> listed(static_cast<std::size_t>(count));
        ASSERT_NE(getgrouplist(name.c_str(), primary, listed.data(), &count), -1);
        listed.resize(static_cast<std::size_t>(count));
        std::vector<gid_t> found{account->group};
        found.insert(found.end(), account->otherGroups.begin(), account->otherGroups.end());
        std::sort(listed.begin(), listed.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, listed);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace ry
