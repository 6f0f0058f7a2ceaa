// Names and paths as both file systems spell them, without a file system.

#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ry {
namespace {

TEST(FileNames, APathSplitsAndJoinsAsItsSystemSeparatesIt) {
    const PathStyle P = PathStyle::Posix;
    const PathStyle W = PathStyle::Windows;
    const struct {
        PathStyle style;
        // The joined path need not equal the one that was split. A separator is put after any
        // directory but ".", so "/" gives "//QUOTE.ASC", and in Windows style it is a backslash
        // even when the path was written with slashes.
        std::string path, directory, base, joined;  // joined: pathIn(directory, base)
    } cases[] = {
        {P, "QUOTE.ASC", ".", "QUOTE.ASC", "QUOTE.ASC"},
        {P, "/QUOTE.ASC", "/", "QUOTE.ASC", "//QUOTE.ASC"},
        {P, "/srv/bbs/QUOTE.ASC", "/srv/bbs", "QUOTE.ASC", "/srv/bbs/QUOTE.ASC"},
        {P, "../bbs/QUOTE.ASC", "../bbs", "QUOTE.ASC", "../bbs/QUOTE.ASC"},
        // A backslash is part of a POSIX name, not a separator.
        {P, "bbs\\QUOTE.ASC", ".", "bbs\\QUOTE.ASC", "bbs\\QUOTE.ASC"},
        {W, "QUOTE.ASC", ".", "QUOTE.ASC", "QUOTE.ASC"},
        {W, "C:\\BBS\\QUOTE.ASC", "C:\\BBS", "QUOTE.ASC", "C:\\BBS\\QUOTE.ASC"},
        {W, "C:/BBS/QUOTE.ASC", "C:/BBS", "QUOTE.ASC", "C:/BBS\\QUOTE.ASC"},
        {W, "\\\\?\\C:\\BBS\\QUOTE.ASC", "\\\\?\\C:\\BBS", "QUOTE.ASC",
         "\\\\?\\C:\\BBS\\QUOTE.ASC"},
        {W, "C:\\BBS/sub\\QUOTE.ASC", "C:\\BBS/sub", "QUOTE.ASC", "C:\\BBS/sub\\QUOTE.ASC"},
    };
    for (const auto& k : cases) {
        // A bare name yields ".", which pathIn leaves out again, so the name comes back as it was.
        EXPECT_EQ(directoryOf(k.path, k.style), k.directory) << k.path;
        EXPECT_EQ(baseNameOf(k.path, k.style), k.base) << k.path;
        EXPECT_EQ(pathIn(k.directory, k.base, k.style), k.joined) << k.path;
    }
}

TEST(FileNames, ADirectoryIsShownAsTheOperatorWouldLookForIt) {
    // A path that is absolute in its style stands alone; a relative one is put after the current
    // directory. The ".." stays in the text, since cutting it out could name another directory
    // where a link lies on the way.
    const struct {
        PathStyle style;
        std::string directory, current, shown;
    } cases[] = {
        {PathStyle::Posix, ".", "/srv/bbs", "/srv/bbs"},
        {PathStyle::Posix, "/srv/files", "/srv/bbs", "/srv/files"},
        {PathStyle::Posix, "files", "/srv/bbs", "/srv/bbs/files"},
        {PathStyle::Posix, "../files", "/srv/bbs", "/srv/bbs/../files"},
        {PathStyle::Windows, ".", "C:\\BBS", "C:\\BBS"},
        {PathStyle::Windows, "D:\\FILES", "C:\\BBS", "D:\\FILES"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(shownDirectory(k.directory, k.current, k.style), k.shown) << k.directory;
    }
}

TEST(FileNames, TheSpellingChosenIsTheExactNameElseTheFirstThatDiffersOnlyInCase) {
    // Among names that differ only in case, the first is meant in byte order, not in the order
    // they are met: "quote.asc" comes first in its list, yet "Quote.asc" is chosen, because a
    // capital Q sorts before a small q. The choice therefore does not hang on the order in which a
    // directory lists its entries.
    const struct {
        std::string upper;
        std::vector<std::string> entries;
        std::string chosen;
    } cases[] = {
        {"QUOTE.ASC", {}, "QUOTE.ASC"},
        {"QUOTE.ASC", {"NEWS.ASC", "QUOTE.ANS"}, "QUOTE.ASC"},
        {"QUOTE.ASC", {"quote.asc"}, "quote.asc"},
        {"QUOTE.ASC", {"quote.asc", "QUOTE.ASC", "Quote.Asc"}, "QUOTE.ASC"},
        {"QUOTE.ASC", {"quote.asc", "Quote.asc", "qUOTE.ASC"}, "Quote.asc"},
        {"QUOTE.ASC", {"QUOTE.ASC.old", "xQUOTE.ASC", "QUOTE.AS"}, "QUOTE.ASC"},
        // Only ASCII letters are folded: CP437's a-umlaut (0x84) is no
        // spelling of its capital (0x8E).
        {"\x8E.ASC", {"\x84.ASC"}, "\x8E.ASC"},
        {"\x8E.ASC", {"\x8E.asc"}, "\x8E.asc"},
    };
    for (const auto& k : cases) {
        // The name in capitals is also the answer when no entry matches, so a new file gets that
        // spelling.
        SpellingChoice spelling(k.upper);
        for (const std::string& entry : k.entries) spelling.consider(entry);
        EXPECT_EQ(spelling.chosen(), k.chosen) << k.entries.size() << " entries";
    }
}

TEST(FileNames, WideNamesMatchIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(sameIgnoringAsciiCase<wchar_t>(L"QUOTE.ASC", L"quote.Asc"));
    EXPECT_FALSE(sameIgnoringAsciiCase<wchar_t>(L"QUOTE.ASC", L"QUOTE~1.ASC"));
    // These two differ only in case, but outside ASCII, so they count as different names.
    EXPECT_FALSE(sameIgnoringAsciiCase<wchar_t>(L"\u00C4.ASC", L"\u00E4.ASC"));
}

// Every temporary the program makes is one its sweep recognises, beside its
// target and nowhere else, whatever its random part.
TEST(FileNames, EveryTemporaryMadeIsKnownAsALeftoverOfItsTargetOnly) {
    const struct {
        PathStyle style;
        std::string target, directory, base;
    } targets[] = {
        {PathStyle::Posix, "QUOTE.ASC", ".", "QUOTE.ASC"},
        {PathStyle::Posix, "/srv/bbs/QUOTE.ASC", "/srv/bbs", "QUOTE.ASC"},
        {PathStyle::Windows, "C:\\BBS\\QUOTE.ASC", "C:\\BBS", "QUOTE.ASC"},
        {PathStyle::Windows, "C:/BBS/RY-QUOTE.CFG", "C:/BBS", "RY-QUOTE.CFG"},
    };
    // Holds the smallest and the largest 64-bit value, as the shape of the name must not depend on
    // the size of the number drawn.
    const std::uint64_t draws[] = {0, 1, 35, 36, 0x9E3779B97F4A7C15ull, ~std::uint64_t{0}};
    for (const auto& t : targets) {
        for (const std::uint64_t bits : draws) {
            const std::string random = randomPart(bits);
            const std::string temporary = temporaryBeside<char>(t.target, random, t.style);
            // The temporary has to lie in its target's own directory, because a rename cannot move
            // a file to another file system.
            EXPECT_EQ(directoryOf(temporary, t.style), t.directory) << temporary;
            // Only the last part of the path is tested, as that is what a directory listing gives
            // the sweep.
            const std::string entry = baseNameOf(temporary, t.style);
            EXPECT_TRUE(isTemporaryOf(entry, t.base)) << entry;
            // The name for old content is made from the temporary's own name and must be swept up
            // as well.
            EXPECT_TRUE(isLeftoverOf(oldContentName(entry), t.base)) << entry;
            // A sweep for one target must not take what belongs to another, which may still be in
            // use.
            EXPECT_FALSE(isLeftoverOf(entry, "QUOTE.ANS")) << entry;
        }
        // A pattern that the system fills in has the same shape.
        const std::string pattern = temporaryBeside<char>(t.target, kRandomPattern, t.style);
        EXPECT_TRUE(isTemporaryOf(baseNameOf(pattern, t.style), t.base)) << pattern;
    }
    // If different draws gave one name, two outputs could meet on the same temporary.
    EXPECT_NE(randomPart(0), randomPart(1));
    // Fixes the exact shape: a dot, the target's name, the program's mark and the random part.
    // Here the path is wide while the random part is narrow.
    EXPECT_EQ(temporaryBeside<wchar_t>(L"C:\\BBS\\QUOTE.ASC", "a1b2c3", PathStyle::Windows),
              L"C:\\BBS\\.QUOTE.ASC.ry-fg20.a1b2c3");
}

TEST(FileNames, EachStepOfAWalkIsJudgedByWhoCouldChangeItsDirectory) {
    using E = EntryKind;
    using V = StepVerdict;
    // Where the step is: a run of another user, or root's in a directory
    // of root's alone, in root's sticky directory, or in one that another
    // user may change.
    enum Where { User, RootsAlone, RootsSticky, Others };
    const struct {
        Where where;
        E entry;
        bool roots, last;  // the name is root's; nothing follows it
        int links;
        V verdict;
    } cases[] = {
        // The system's own checks suffice for a run without root's rights.
        {User, E::Link, false, false, 0, V::Follow},
        {User, E::Link, false, true, 39, V::Follow},
        {User, E::Link, false, true, 40, V::Loop},
        {User, E::Directory, false, false, 0, V::Enter},
        {User, E::Directory, false, true, 0, V::Arrive},
        {User, E::Missing, false, true, 0, V::Arrive},  // an output made anew
        {User, E::Missing, false, false, 0, V::NotThere},
        {User, E::Other, false, false, 0, V::NotDirectory},
        {User, E::Other, false, true, 0, V::Arrive},
        // Root's alone: as any run, whoever owns the name.
        {RootsAlone, E::Link, false, true, 0, V::Follow},
        {RootsAlone, E::Directory, true, false, 0, V::Enter},
        {RootsAlone, E::Missing, false, true, 0, V::Arrive},
        {RootsAlone, E::Missing, false, false, 0, V::NotThere},
        {RootsAlone, E::Other, true, true, 0, V::Arrive},
        {RootsAlone, E::Link, true, false, 40, V::Loop},
        // Root's sticky directory: only through root's own links and
        // directories, which no other user may replace; nothing is made,
        // renamed or read there, and a missing name could be made by anyone.
        {RootsSticky, E::Link, true, true, 0, V::Follow},
        {RootsSticky, E::Link, true, false, 0, V::Follow},
        {RootsSticky, E::Directory, true, false, 0, V::Enter},
        {RootsSticky, E::Link, false, true, 0, V::Refuse},
        {RootsSticky, E::Directory, false, false, 0, V::Refuse},
        {RootsSticky, E::Directory, true, true, 0, V::Refuse},
        {RootsSticky, E::Other, true, true, 0, V::Refuse},
        {RootsSticky, E::Missing, false, false, 0, V::Refuse},
        {RootsSticky, E::Missing, false, true, 0, V::Refuse},
        // Another user's directory, or one that others may write: no step.
        {Others, E::Link, true, true, 0, V::Refuse},
        {Others, E::Directory, true, false, 0, V::Refuse},
        {Others, E::Missing, false, true, 0, V::Refuse},
        {Others, E::Missing, false, false, 0, V::Refuse},
        {Others, E::Other, true, true, 0, V::Refuse},
        {Others, E::Link, true, true, 40, V::Loop},
    };
    for (const auto& c : cases) {
        WalkStep step;
        step.asRoot = c.where != User;
        step.rootsAlone = c.where == RootsAlone;
        step.rootsSticky = c.where == RootsSticky;
        step.entry = c.entry;
        step.entryIsRoots = c.roots;
        step.last = c.last;
        step.links = c.links;
        EXPECT_EQ(judgeStep(step), c.verdict)
            << "where " << c.where << ", entry " << static_cast<int>(c.entry) << ", root's "
            << c.roots << ", last " << c.last << ", links " << c.links;
    }
}

}  // namespace
}  // namespace ry
