#pragma once
// The names and paths of the board's files, spelt as the file systems spell
// them: the parts of a path, the spelling chosen where a directory holds a
// name in another case, the names the program gives its temporaries and
// what counts as one, and the rule of each step of a walk along a path. These are plain
// functions of strings, free of any system call (an OS-free file of
// platform/): the file layers of both systems and the board transaction
// share them, and they are tested without a file system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ry {

/// How a system separates the parts of a path: POSIX by '/', Windows by
/// '\' or '/'.
enum class PathStyle { Posix, Windows };

/// The directory that holds `path`: "." for a plain name; on POSIX "/" for
/// a name in the root.
std::string directoryOf(std::string_view path, PathStyle style);
/// The last part of `path`.
std::string baseNameOf(std::string_view path, PathStyle style);
/// The path of `entry` in `directory` ("." leaves it a plain name).
std::string pathIn(std::string_view directory, std::string_view entry, PathStyle style);
/// `directory` as the operator would look for it, `current` being the
/// working directory: a relative POSIX directory is taken from there.
std::string shownDirectory(std::string_view directory, std::string_view current, PathStyle style);

/// Whether two names are the same but for the case of ASCII letters (the
/// rest of the bytes, or wide characters, equal).
template <class Char>
bool sameIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    const auto upper = [](Char c) {
        return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

/// Chooses among the names of a directory the spelling of `upper` (a name
/// in capitals) that the program works on: the name itself where the
/// directory has it, else the first in byte order of those that differ only
/// in ASCII case. Fed the names one by one.
class SpellingChoice {
public:
    explicit SpellingChoice(std::string upper) : upper_(std::move(upper)) {}
    void consider(std::string_view entry);
    /// The spelling chosen; the name in capitals (a file yet to be created)
    /// when no entry matched.
    std::string chosen() const { return found_.empty() ? upper_ : found_; }

private:
    std::string upper_;
    std::string found_;
};

/// The letters that stand for the random part of a temporary's name in a
/// pattern that the system fills in (mkstemp).
inline constexpr std::string_view kRandomPattern = "XXXXXX";
/// Six letters and digits for a temporary's random part, from `bits`.
std::string randomPart(std::uint64_t bits);
/// What every temporary's name holds between the target's name and the
/// random part: the program's own name.
inline constexpr std::string_view kTemporaryTag = ".ry-fg20.";
/// The temporary beside `target`: in its directory (spelt as in `target`),
/// "." + its name + ".ry-fg20." + `random`. In the system's own characters
/// (wide ones on Windows), so that a path the system gave is kept as it is.
template <class Char>
std::basic_string<Char> temporaryBeside(std::basic_string_view<Char> target,
                                        std::string_view random, PathStyle style) {
    const Char posix[] = {Char('/'), Char('\0')};
    const Char windows[] = {Char('\\'), Char('/'), Char('\0')};
    const auto slash = target.find_last_of(style == PathStyle::Posix ? posix : windows);
    const std::size_t start = slash == target.npos ? 0 : slash + 1;
    std::basic_string<Char> name(target.substr(0, start));
    name += Char('.');
    name += target.substr(start);
    for (char c : kTemporaryTag) name += Char(c);
    for (char c : random) name += Char(c);
    return name;
}

/// Whether `entry` of a directory is the name the program gives a temporary
/// beside a target named `base`: "." + base + ".ry-fg20." + six letters or
/// digits.
bool isTemporaryOf(std::string_view entry, std::string_view base);
/// The same, or that with ".old" (an old content's second name): the names
/// a killed run may leave beside the target.
bool isLeftoverOf(std::string_view entry, std::string_view base);
/// The second name an old content keeps where the target cannot be swapped
/// with its temporary.
std::string oldContentName(const std::string& temporary);

/// A target that is a symbolic link is written through: the file the link
/// leads to is replaced and the link stays as it is. Links are followed as
/// far as the system follows them before it calls the path a loop.
inline constexpr int kMostLinks = 40;
/// Where a POSIX link at `link` that holds `content` leads: a relative
/// content is taken from the link's own directory.
std::string linkDestination(std::string_view link, std::string_view content);

/// What a name holds, as a walk along a path finds it.
enum class EntryKind { Missing, Directory, Link, Other };

/// One step of a walk along a path: a name looked up in the directory the
/// walk has reached, a link not followed by the system but read by the
/// walk. What the step is judged on.
struct WalkStep {
    bool asRoot = false;       // the run has root's rights
    bool rootsAlone = false;   // the directory is root's, and no other user may write it
    bool rootsSticky = false;  // root's directory where only an entry's owner may rename
                               // or remove the entry (sticky, as /tmp)
    EntryKind entry = EntryKind::Missing;
    bool entryIsRoots = false;  // the name belongs to root
    bool last = false;          // the name the walk is for: nothing follows it
    int links = 0;              // the links followed before this name
};

/// Where a step takes the walk.
enum class StepVerdict {
    Enter,         // into the directory
    Follow,        // along the link: its content is walked from here
    Arrive,        // the walk ends at this name (which may not be there yet)
    Refuse,        // another user could change where this name leads
    NotThere,      // a directory on the way is missing
    NotDirectory,  // a name on the way is no directory
    Loop,          // more links than the system follows
};

/// The rule of every step. A run with root's rights goes only through
/// directories that are root's alone, since whoever may change one may put
/// a link to any file of root's there: in root's sticky directory only
/// through a directory or a link that is root's (no other user may replace
/// it), and it arrives only in a directory of root's alone, where it makes
/// and renames its files; a name missing where another user could make it
/// is refused too. Other runs have the system's own rights checked by the
/// system.
StepVerdict judgeStep(const WalkStep& step);

}  // namespace ry
