/*
 * Builds the strace command lines for a run and turns the logs they leave into calls that can be
 * compared between runs. straceCommand makes the words to put before a program; the log it names
 * goes through readStraceLog to parseStraceLog, which makes a TracedCall of each completed call.
 * Its occurrence number is what an injection's `when=` takes, so a call found in one log can be
 * made to fail in a later run. straceUnusable should be asked first, since the command is built
 * without checking that strace works.
 */
#include "system/strace_log.h"

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "system/system_support.h"

namespace ry::systest {

namespace {

// "." + name + "." + six random characters, as mkostemp makes them, at the
// end of a path.
const std::regex& temporaryPattern() {
    // The name part takes no slash, so a match starts inside the last component of a path. It must
    // end at the closing quote of a logged string or at the end of the text, which lets the
    // pattern serve both calls and bare names.
    static const std::regex pattern(R"(\.([A-Za-z0-9_.-]+)\.[A-Za-z0-9]{6}(\.old)?(\"|$))");
    return pattern;
}

// Addresses of the program's memory (the buffer of a directory listing)
// differ from run to run.
std::string maskAddresses(const std::string& call) {
    // Six digits at least, so that short hexadecimal values such as 0x1f stay as they are and
    // still count in a comparison.
    static const std::regex address(R"(\b0x[0-9a-f]{6,}\b)");
    return std::regex_replace(call, address, "0x...");
}

// Gives the first obstacle found, or nullopt. The order matters: the version is asked only of a
// strace that exists, and the trial needs one that knows `inject`.
std::optional<std::string> checkStrace() {
    const std::string strace = test::findExecutable("strace");
    if (strace.empty()) return "strace is not installed (tools/install-deps.sh test installs it)";
    TempDir scratch("strace-check");
    Process version({strace, "-V"}, scratch.path(), scratch.path() / "version");
    const Outcome shown = version.wait();
    int major = 0, minor = 0;
    const std::size_t at = shown.out.find("version ");
    // The 8 skips "version " itself. A major number alone is enough; minor then stays 0.
    if (at == std::string::npos ||
        std::sscanf(shown.out.c_str() + at + 8, "%d.%d", &major, &minor) < 1) {
        return "cannot tell the version of strace from: " + shown.out;
    }
    // Compared as two integers, not as a decimal fraction: 4.9 is older than 4.16, and 5.0 passes
    // on its major number.
    if (major < 4 || (major == 4 && minor < 16)) {
        return "strace " + std::to_string(major) + "." + std::to_string(minor) +
               " cannot inject faults; 4.16 or later is needed";
    }
    // A trial: /bin/sh exits 3 unless strace may trace it and fail its call.
    Process trial({strace, "-qq", "-o", "/dev/null", "-e", "trace=chdir", "-e",
                   "inject=chdir:error=ENOENT:when=1", "/bin/sh", "-c", "cd / && exit 3; exit 0"},
                  scratch.path(), scratch.path() / "trial");
    const Outcome tried = trial.wait();
    // Status 0 means that the injected error reached the shell: `cd /` failed, `exit 3` was passed
    // over and `exit 0` ran. Had the call gone through, the status would be 3.
    if (tried.status != 0) {
        return "strace cannot trace here (status " + std::to_string(tried.status) +
               "): " + readFile(scratch.path() / "trial.err");
    }
    return std::nullopt;
}

}  // namespace

// For a call with two paths, such as a rename, this is the old name. If no closing quote follows,
// substr clamps the length and the rest of the text is returned.
std::string TracedCall::path() const {
    const std::size_t open = args.find('"');
    if (open == std::string::npos) return "";
    const std::size_t close = args.find('"', open + 1);
    return args.substr(open + 1, close - open - 1);
}

// A first argument such as AT_FDCWD or a quoted path gives -1. For `3, "abc", 3` atoi stops at the
// comma and gives 3.
int TracedCall::fd() const {
    if (args.empty() || args[0] < '0' || args[0] > '9') return -1;
    return std::atoi(args.c_str());
}

std::string maskTemporaries(const std::string& text) {
    // The commit record names the new contents by inode: "\n1234 1 ./.QUOTE.ASC...".
    static const std::regex inode(R"((\\n)[0-9]+( [01] ))");
    // The inode pattern looks for a backslash and an n, as strace prints a line feed, not for a
    // real one. `\n1234 1 ./` becomes `\nN 1 ./`: the flag after the inode is kept, as is a
    // temporary's ".old".
    return std::regex_replace(std::regex_replace(text, temporaryPattern(), ".$1.XXXXXX$2$3"), inode,
                              "$1N$2");
}

std::vector<TracedCall> parseStraceLog(std::string_view log) {
    std::vector<TracedCall> calls;
    // One counter for each pair of thread and call name.
    std::vector<std::pair<std::pair<long, std::string>, int>> counts;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        std::string line(log.substr(start, end - start));
        // For a last line without a line feed this is one past the size, which ends the loop.
        start = end + 1;

        // "PID name(args)   = result [ENAME (text)] [(INJECTED)]"
        std::size_t i = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        const long pid = i > 0 ? std::strtol(line.c_str(), nullptr, 10) : 0;
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t paren = line.find('(', i);
        // Searched from the right because an argument may hold the same characters, as in
        // `write(3, "a = b", 5) = 5`.
        const std::size_t equals = line.rfind(" = ");
        if (line.compare(i, 3, "+++") == 0 || line.compare(i, 3, "---") == 0 ||
            paren == std::string::npos || equals == std::string::npos || equals < paren) {
            continue;
        }
        TracedCall call;
        call.name = line.substr(i, paren - i);
        call.pid = pid;
        // strace pads short calls with spaces before the equals sign; stepping back over them
        // leaves close just after the closing parenthesis. In `close(3)   = 0` paren is 5 and
        // close ends at 8, so one character, "3", is taken.
        std::size_t close = equals;
        while (close > paren && line[close - 1] == ' ') --close;
        call.args = line.substr(paren + 1, close - paren - 2);
        const std::string result = line.substr(equals + 3);
        // Base 0 reads decimal and 0x results alike; a `?` in place of a result gives 0.
        call.result = std::strtol(result.c_str(), nullptr, 0);
        if (call.result < 0) {
            // In `-1 ENOSPC (No space left on device)` the spaces are at 2 and 9, which cuts out
            // the six letters between them.
            const std::size_t space = result.find(' ');
            const std::size_t nameEnd = result.find(' ', space + 1);
            call.error = result.substr(space + 1, nameEnd - space - 1);
        }
        call.injected = result.find("(INJECTED)") != std::string::npos;
        // Only this form is masked. args keeps the real names, so path() still gives the name the
        // run used.
        call.normal = maskAddresses(maskTemporaries(call.name + "(" + call.args + ")"));
        // A thread that calls openat, read, openat gets 1, 1, 2; the same names in another thread
        // start again at 1.
        int occurrence = 1;
        bool counted = false;
        for (auto& [key, count] : counts) {
            if (key.first == pid && key.second == call.name) {
                occurrence = ++count;
                counted = true;
            }
        }
        if (!counted) counts.push_back({{pid, call.name}, 1});
        call.occurrence = occurrence;
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<TracedCall> readStraceLog(const std::filesystem::path& log) {
    return parseStraceLog(readFile(log));
}

// The check starts processes, so it runs once, at the first call; later callers, from whatever
// thread, get the same answer.
std::optional<std::string> straceUnusable() {
    static const std::optional<std::string> reason = checkStrace();
    return reason;
}

std::vector<std::string> straceCommand(const std::filesystem::path& log, std::string_view traced,
                                       const std::vector<std::string>& injections) {
    static const std::string strace = test::findExecutable("strace");
    // LeakSanitizer cannot work in a traced process: a program built with the
    // sanitizers runs with every other check.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Our setting comes last so that it overrides a detect_leaks already in the variable. Given to
    // strace with -E, it reaches the traced program's environment only.
    const std::string options =
        std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    // -f follows threads and children, and makes the log lines begin with the PID that
    // parseStraceLog reads.
    std::vector<std::string> command{strace,  "-qq",        "-f",
                                     "-o",    log.string(), "-E",
                                     options, "-e",         "trace=" + std::string(traced)};
    for (const std::string& injection : injections) {
        command.push_back("-e");
        command.push_back("inject=" + injection);
    }
    return command;
}

}  // namespace ry::systest
