#include "driver/diagnostics.h"

#include <algorithm>
#include <vector>

#include "base/quote_store.h"
#include "platform/file_names.h"
#include "screens/error_report.h"
#include "store/advice.h"

namespace ry {
namespace {

// Adds the LF but cleans nothing: callers apply oneLine to variable parts first, since doing it
// afterwards would turn this LF into "?" too.
std::string line(std::string_view text) {
    return std::string(kProgramName) + ": " + std::string(text) + "\n";
}

}  // namespace

std::string oneLine(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Where char is signed, bytes from 128 up are negative and would pass the "below 32" test;
        // the cast keeps non-ASCII file names intact.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return result;
}

namespace {

// Where the run looked, for the advice on a file it did not find.
std::string lookedIn(const AdviceSetting& setting) {
    // The result is worded to follow "in". An empty directory means it is unknown, and the phrase
    // then does without a path.
    return setting.directory.empty() ? "the directory ry-fg20 was started in"
                                     : setting.directory + ", where ry-fg20 was started";
}

// `path` as an absolute path: from the directory the run started in where
// it is relative, with "." and ".." taken out by their names (that
// directory has no link in it, as the system names it).
std::string absolutePath(const std::string& path, const AdviceSetting& setting) {
    if (setting.shell != Shell::Posix || (!path.starts_with('/') && setting.directory.empty())) {
        return path;
    }
    std::vector<std::string> names;
    const std::string whole = path.starts_with('/') ? path : setting.directory + "/" + path;
    for (std::size_t at = 0; at <= whole.size();) {
        const std::size_t end = std::min(whole.find('/', at), whole.size());
        const std::string name = whole.substr(at, end - at);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::string result;
    for (const std::string& name : names) result += "/" + name;
    return result.empty() ? "/" : result;
}

// The directory that holds `path`, as an absolute path where it can be.
std::string absoluteDirectoryOf(const std::string& path, const AdviceSetting& setting) {
    const std::string directory =
        directoryOf(absolutePath(path, setting),
                    setting.shell == Shell::Windows ? PathStyle::Windows : PathStyle::Posix);
    return directory == "." && !setting.directory.empty() ? setting.directory : directory;
}

// The path the run could not write: the file a link leads to, or the board's file.
std::string pathOf(const RunError& error) {
    return error.target().empty() ? error.file() : error.target();
}

// True when the board file is a link into another directory than the
// board's, where accounts own the directories (not on Windows, where a run
// has the rights of the account that starts it).
bool linkedElsewhere(const RunError& error, const AdviceSetting& setting) {
    return setting.shell == Shell::Posix && !error.target().empty() &&
           absoluteDirectoryOf(error.target(), setting) != absolutePath(".", setting);
}

std::string orElse(const std::string& name, const std::string& otherwise) {
    return name.empty() ? otherwise : name;
}

// What the system tells of who may write `path`; nothing where it is not asked.
WriteAccess accessOf(const std::string& path, const AdviceSetting& setting) {
    return setting.writeAccess ? setting.writeAccess(path) : WriteAccess{};
}

// True when the run's user may not write, by their permissions, the
// directory a link leads into or the file there, as far as the system
// tells.
bool linkTargetRefused(const RunError& error, const AdviceSetting& setting) {
    const std::string file = absolutePath(error.target(), setting);
    return !setting.writeAccess ||
           !accessOf(absoluteDirectoryOf(file, setting), setting).runMayWrite ||
           !accessOf(file, setting).runMayWrite;
}

// The two ways to let the run replace a file that a link leads to in a
// directory of another account: that directory's group for the run's user,
// or the board run as the directory's owner.
std::string linkAdvice(const RunError& error, const AdviceSetting& setting) {
    const std::string file = absolutePath(error.target(), setting);
    const std::string dir = absoluteDirectoryOf(file, setting);
    const WriteAccess access = accessOf(dir, setting);
    const std::string user = orElse(access.runUser, "the user this run writes as");
    std::string text = error.file() + " leads into " + dir + ", where " + user +
                       (access.runUser.empty() ? "" : ", the user this run writes as,") +
                       " must be able to write: each run replaces " + file +
                       " by a new file written beside it. Either let " + user +
                       " write there through the directory's group";
    if (!access.runUser.empty() && !access.group.empty()) {
        text += " (as root: usermod -a -G " + access.group + " " + access.runUser + " && chgrp " +
                access.group + " " + file + " && chmod g+w " + dir + " " + file + ")";
    }
    text += ", or run the board as " + orElse(access.owner, "the owner of " + dir);
    if (!access.owner.empty()) {
        text += ", who owns " + dir + " (as root: chown -R " + access.owner + ": " +
                absolutePath(".", setting) + ", and a root run acts as " + access.owner +
                "; or User=" + access.owner + " in the service's drop-in)";
    }
    return text;
}

// The unit line that lets a systemd service write in `dir`.
std::string readWritePaths(const std::string& dir) {
    return "ReadWritePaths=" + dir;
}

// A file system that refuses all writing: the sandbox of a systemd service
// outside its ReadWritePaths=, most likely.
std::string readOnlyAdvice(const RunError& error, const AdviceSetting& setting) {
    const std::string dir = absoluteDirectoryOf(pathOf(error), setting);
    std::string text = dir +
                       " is on a file system that is read-only to this run; a systemd service "
                       "that may write there lists it in its unit: " +
                       readWritePaths(dir);
    if (!linkedElsewhere(error, setting) || !setting.writeAccess ||
        !linkTargetRefused(error, setting)) {
        return text;
    }
    return text + ". " + linkAdvice(error, setting);
}

// A file of the board that the run's user may not replace.
std::string notWritableAdvice(const RunError& error, const AdviceSetting& setting) {
    const std::string dir = absoluteDirectoryOf(pathOf(error), setting);
    if (linkedElsewhere(error, setting) && linkTargetRefused(error, setting)) {
        return linkAdvice(error, setting) +
               "; a systemd service also lists the directory in its drop-in: " +
               readWritePaths(dir);
    }
    const WriteAccess access = accessOf(dir, setting);
    const std::string user = orElse(access.runUser, "this user");
    if (error.hint() == Hint::DirectoryNotWritable) {
        return dir + " must be writable by " + user +
               (access.runUser.empty() ? "" : ", the user this run writes as") +
               ": each file is replaced by a new one written beside it";
    }
    return "it belongs to another user than the one this run writes as" +
           (access.runUser.empty() ? std::string() : " (" + access.runUser + ")") +
           "; a root run in a user's board writes as the board directory's owner: give it to "
           "that owner with chown -h --reference=" +
           dir + " " + absolutePath(pathOf(error), setting) + " (as root), and run again";
}

}  // namespace

std::string hintText(const RunError& error, const AdviceSetting& setting) {
    const std::string makeCounter = counterFileCommand(
        setting.shell, error.file().empty() ? inCapitals(kCounterFile) : error.file(), {"1", "0"});
    const std::string countThem = ", then count the quotes with ry-fg20 /Q";
    switch (error.hint()) {
        case Hint::None:
            return "";
        case Hint::NoSuchFile:
            return "there is no such file in " + lookedIn(setting);
        case Hint::MissingCounterFile:
            return "no counter file in " + lookedIn(setting) +
                   ": run it in the board's directory, or make one there with " + makeCounter +
                   countThem;
        case Hint::CreateCounterFile:
            return "make the counter file anew with " + makeCounter +
                   " (two numbers, each on a line ended by CR LF)" + countThem;
        case Hint::MissingLibrary:
            return "no quote library in " + lookedIn(setting) +
                   ": run it in the board's directory, which holds the library and the counter "
                   "file";
        case Hint::CountQuotes:
            return "count the quotes with ry-fg20 /Q after every edit of " +
                   (error.file().empty() ? std::string("the library") : error.file()) +
                   " (its lines end in CR LF)";
        case Hint::DirectoryNotWritable:
        case Hint::FileOfAnotherUser:
            return notWritableAdvice(error, setting);
        case Hint::BoardWritableByOthers:
            return "root runs a board only in a directory no other user can write: run as its "
                   "owner, or take the others' write permission away (chmod go-w on it, and "
                   "setfacl -b on it where an access list grants it)";
        case Hint::ForeignRecord:
            return "a run killed while it replaced the board's files leaves this record, a "
                   "regular file of its user that names those files; nothing else is "
                   "obeyed: move it out of the board (after a look at it), and run again";
        case Hint::LibraryChanged:
            return "another program wrote the file while the run read it; run again when it "
                   "has finished";
        case Hint::LinkOutOfRootsHands:
            return "another user could put a link to any file of root's there: run the board as "
                   "the user who owns that directory (chown the board to that user, and a root "
                   "run takes that user's identity; or User= in the service's drop-in), or move "
                   "the file into a directory only root can write";
        case Hint::ReadOnlyFileSystem:
            return readOnlyAdvice(error, setting);
    }
    return "";
}

// Joins file, action and cause with ": ", skipping empty parts so that no stray separator appears.
// File "A", target "B", action "cannot rename", cause "No space" and code 61 give "ry-fg20: A ->
// B: cannot rename: No space (error 61)".
std::string failureMessage(const RunError& error, const AdviceSetting& setting) {
    std::string text;
    auto add = [&text](std::string_view part) {
        if (part.empty()) return;
        if (!text.empty()) text += ": ";
        text += oneLine(part);
    };
    std::string file = error.file();
    if (!error.target().empty()) {
        // A target without a file stands alone, with no arrow before it.
        file += file.empty() ? error.target() : " -> " + error.target();
    }
    add(file);
    add(error.action());
    add(error.cause().empty() ? errorName(error.code()) : std::string_view(error.cause()));
    std::string message = line(text + " (error " + std::to_string(error.code()) + ")");
    // Hint::None has no advice text, so without this test a bare "hint: " line would follow the
    // message.
    if (error.hint() != Hint::None) message += line("hint: " + oneLine(hintText(error, setting)));
    return message;
}

// A warning tied to no file has an empty one, and the text then follows "warning: " directly.
std::string warningMessage(const Warning& warning) {
    std::string text = "warning: ";
    if (!warning.file.empty()) text += oneLine(warning.file) + ": ";
    return line(text + oneLine(warning.text));
}

}  // namespace ry
