#include "driver/diagnostics.h"

#include "base/quote_store.h"
#include "platform/file_names.h"
#include "screens/error_report.h"
#include "store/advice.h"

namespace ry {
namespace {

std::string line(std::string_view text) {
    return std::string(kProgramName) + ": " + std::string(text) + "\n";
}

}  // namespace

std::string oneLine(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = '?';
    }
    return result;
}

namespace {

// Where the run looked, for the advice on a file it did not find.
std::string lookedIn(const AdviceSetting& setting) {
    return setting.directory.empty() ? "the directory ry-fg20 was started in"
                                     : setting.directory + ", where ry-fg20 was started";
}

// The directory of a path, for a file system that refuses it (a service's
// setting of a POSIX system): the board's own where the path names none.
std::string refusingDirectory(const std::string& path, const AdviceSetting& setting) {
    const std::string directory = directoryOf(path, PathStyle::Posix);
    return directory == "." && !setting.directory.empty() ? setting.directory : directory;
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
            return "the directory must be writable by this user: each file is replaced by a new "
                   "one written beside it";
        case Hint::BoardWritableByOthers:
            return "root runs a board only in a directory no other user can write: run as its "
                   "owner, or take the others' write permission away (chmod go-w on it)";
        case Hint::ForeignRecord:
            return "a run killed while it replaced the board's files leaves this record, a "
                   "regular file of its user that names those files; nothing else is "
                   "obeyed: move it out of the board (after a look at it), and run again";
        case Hint::LibraryChanged:
            return "another program wrote the file while the run read it; run again when it "
                   "has finished";
        case Hint::FileOfAnotherUser:
            return "it belongs to another user than the one this run writes as (a root run in a "
                   "user's board writes as the board directory's owner): give it to that owner "
                   "with chown --reference=. " +
                   error.file() + " (as root), and run again";
        case Hint::LinkOutOfRootsHands:
            return "another user could put a link to any file of root's there: run the board as "
                   "the user who owns that directory (chown the board to that user, and a root "
                   "run takes that user's identity; or User= in the service's drop-in), or move "
                   "the file into a directory only root can write";
        case Hint::ReadOnlyFileSystem: {
            const std::string dir =
                refusingDirectory(error.target().empty() ? error.file() : error.target(), setting);
            return dir +
                   " is on a file system that is read-only to this run; a systemd service "
                   "that may write there lists it in its unit: ReadWritePaths=" +
                   dir;
        }
    }
    return "";
}

std::string failureMessage(const RunError& error, const AdviceSetting& setting) {
    std::string text;
    auto add = [&text](std::string_view part) {
        if (part.empty()) return;
        if (!text.empty()) text += ": ";
        text += oneLine(part);
    };
    std::string file = error.file();
    if (!error.target().empty()) {
        file += file.empty() ? error.target() : " -> " + error.target();
    }
    add(file);
    add(error.action());
    add(error.cause().empty() ? errorName(error.code()) : std::string_view(error.cause()));
    std::string message = line(text + " (error " + std::to_string(error.code()) + ")");
    if (error.hint() != Hint::None) message += line("hint: " + oneLine(hintText(error, setting)));
    return message;
}

std::string warningMessage(const Warning& warning) {
    std::string text = "warning: ";
    if (!warning.file.empty()) text += oneLine(warning.file) + ": ";
    return line(text + oneLine(warning.text));
}

}  // namespace ry
