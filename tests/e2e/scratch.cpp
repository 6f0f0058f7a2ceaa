/*
 * Runs a program or shell command in a throwaway directory and hands tests what it left behind:
 * files, exit status, output, or a terminal screen as a grid of cells. Redirected runs fork
 * directly and read their output back from files. Terminal runs drive a private tmux server
 * through a helper that forks the tmux client, wait for a marker in the pane title, then turn the
 * captured text into cells by tracking colour state. Screen queries, row padding and byte
 * conversion then give tests strings to compare. Both kinds of run share one bounded wait, and
 * harness trouble is reported as a test failure rather than thrown.
 */
#include "e2e/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ry::e2e {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a loaded CI machine; a run that takes longer hangs.
constexpr auto kRunDeadline = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(2);

// The title the pane's shell sets once the command has ended. tmux handles
// the pane's output in order, so when the title shows, every byte the
// program wrote before it has reached the pane's screen.
constexpr std::string_view kDoneTitle = "ry-e2e-done ";

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// must tell the two apart check for existence first.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '',
// which still counts as an argument.
std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The result points into the buffers of the strings passed in, so that vector must stay alive and
// unchanged until exec has used it. The closing null is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Uses the shell's convention, so direct runs and runs under a shell report alike: a child killed
// by SIGKILL (9) gives 137.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Waits for a child up to the deadline; kills it when the deadline passes.
int waitBounded(pid_t pid, const std::string& what) {
    const auto deadline = Clock::now() + kRunDeadline;
    for (;;) {
        int waitStatus = 0;
        // WNOHANG returns 0 while the child still runs, which lets the loop check the clock; a
        // blocking waitpid has no timeout of its own.
        pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid) return statusOf(waitStatus);
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << what << ": waitpid failed: " << std::strerror(errno);
            return -1;
        }
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait ends soon, and it reaps the child
            // so that no zombie stays behind.
            waitpid(pid, &waitStatus, 0);
            ADD_FAILURE() << what << ": still running after the deadline, killed";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct ToolResult {
    int status = -1;
    std::string out;
};

// Runs a program found on PATH with the given environment, capturing its
// standard output; standard input is /dev/null.
ToolResult runTool(std::vector<std::string> argv, std::vector<std::string> env) {
    ToolResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    // Both arrays are built before the fork because allocating memory in the child of a
    // multithreaded process can deadlock.
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec failed. _exit skips the exit handlers and stream flushes
        // inherited from the test process, which would otherwise run twice; 127 is the shell's
        // code for a command that was not found.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    char buffer[4096];
    // The pipe is drained before waiting for the child: a child with more output than the pipe
    // holds would block in write and never exit.
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    result.status = waitBounded(pid, argv[0]);
    return result;
}

// The SGR state while a capture is read.
struct Pen {
    int foreground = 39;
    int background = 49;
    bool bold = false;
    bool blink = false;
};

// Splits the parameters first and applies them in order, so "0;1;93" resets, then sets bold and
// foreground 93. An empty item counts as 0, which makes a bare ESC[m a reset. Codes not handled
// here leave the pen as it is.
void applySgr(Pen& pen, std::string_view parameters) {
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = parameters.find_first_of(";:", start);
        // For the last item end is npos, and substr cuts the oversized length down to what
        // remains.
        std::string_view item = parameters.substr(start, end - start);
        values.push_back(item.empty() ? 0 : std::atoi(std::string(item).c_str()));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (v == 0) {
            pen = Pen{};
        } else if (v == 1) {
            pen.bold = true;
        } else if (v == 5 || v == 6) {
            pen.blink = true;
        } else if (v == 22) {
            pen.bold = false;
        } else if (v == 25) {
            pen.blink = false;
        } else if ((v >= 30 && v <= 37) || v == 39 || (v >= 90 && v <= 97)) {
            pen.foreground = v;
        } else if ((v >= 40 && v <= 47) || v == 49 || (v >= 100 && v <= 107)) {
            pen.background = v;
        } else if (v == 38 || v == 48) {
            // Extended colours: 5;n or 2;r;g;b. The program sends none.
            (v == 38 ? pen.foreground : pen.background) = v;
            // Steps over the colour's arguments so they are not taken for attributes: in 38;5;1
            // the 5 would turn on blink and the 1 bold. Adding 2 lands on the last argument, and
            // the loop's own increment moves past it.
            if (i + 1 < values.size()) i += values[i + 1] == 5 ? 2 : 4;
        }
    }
}

// Reads tmux's `capture-pane -e` text: lines of UTF-8 glyphs with SGR
// sequences wherever the attributes change; the state runs on across lines.
std::vector<std::vector<Cell>> parseCapture(std::string_view capture,
                                            int paneRows = TerminalScreen::kRows) {
    std::vector<std::vector<Cell>> rows;
    Pen pen;
    std::vector<Cell> row;
    std::size_t i = 0;
    while (i < capture.size()) {
        const auto b = static_cast<unsigned char>(capture[i]);
        if (b == '\n') {
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            // A CSI sequence runs to its first byte in 0x40-0x7e. Those not ending in m are
            // skipped without making a cell; an unfinished one pushes i past the end and stops the
            // loop.
            std::size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
            if (end < capture.size() && capture[end] == 'm') {
                applySgr(pen, capture.substr(i + 2, end - i - 2));
            }
            i = end + 1;
        } else if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
            // An OSC string ends with BEL, one byte, or with ESC and a backslash, two bytes.
            std::size_t end = capture.find_first_of("\a\x1b", i + 2);
            if (end == std::string_view::npos) break;
            i = end + (capture[end] == '\a' ? 1 : 2);
        } else {
            // The lead byte gives the length of the UTF-8 sequence, so │ (e2 94 82) takes three
            // bytes but fills one cell.
            std::size_t length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
            Cell cell;
            cell.glyph = std::string(capture.substr(i, length));
            cell.foreground = pen.foreground;
            cell.background = pen.background;
            cell.bold = pen.bold;
            cell.blink = pen.blink;
            row.push_back(std::move(cell));
            i += length;
        }
    }
    if (!row.empty()) rows.push_back(std::move(row));
    // Missing rows and cells are filled with default blanks and surplus ones cut, so the grid has
    // its full size even for an empty capture.
    rows.resize(static_cast<std::size_t>(paneRows));
    for (auto& r : rows) r.resize(TerminalScreen::kColumns);
    return rows;
}

std::vector<std::string> tmuxEnvironment(const fs::path& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // The equals sign makes each test match the whole name: TERM= does not remove TERMINFO.
        // Inherited entries must go before new ones are added, or a name could occur twice with
        // different values. TMUX and TMUX_PANE are not set again, so a surrounding tmux session
        // has no influence.
        const auto replaced = {"TMUX=", "TMUX_PANE=", "TMUX_TMPDIR=", "TERM=", "LC_ALL="};
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const char* name) { return entry.starts_with(name); })) {
            env.emplace_back(entry);
        }
    }
    // The socket lives in the scratch directory and goes with it; tmux wants
    // a terminal type even for a detached session, and a UTF-8 locale to
    // keep the glyphs.
    env.push_back("TMUX_TMPDIR=" + root.string());
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

}  // namespace

// Turns 1-based positions into vector indexes. Row or column 0 wraps to a huge index, so at()
// throws std::out_of_range instead of reading outside the grid.
const Cell& TerminalScreen::at(int row, int column) const {
    return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

std::string TerminalScreen::row(int row) const {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) text += at(row, column).glyph;
    return text;
}

std::string TerminalScreen::runs(int row,
                                 const std::function<std::string(const Cell&)>& key) const {
    std::string text;
    int first = 1;
    std::string current = key(at(row, 1));
    // Runs one column past the end to write out the last run. With 93 in columns 1-57 and 37 after
    // that, column 58 writes "1-57:93" and column 81 writes "58-80:37". A run of one column has no
    // dash, as in "5:93".
    for (int column = 2; column <= kColumns + 1; ++column) {
        std::string next = column <= kColumns ? key(at(row, column)) : std::string();
        if (column <= kColumns && next == current) continue;
        if (!text.empty()) text += " ";
        text += std::to_string(first);
        if (column - 1 != first) text += "-" + std::to_string(column - 1);
        text += ":" + current;
        first = column;
        current = next;
    }
    return text;
}

std::string TerminalScreen::foregrounds(int row) const {
    // The marks are part of the key, so a change of bold or blink alone starts a new run; bold
    // blinking 93 reads "93b*".
    return runs(row, [](const Cell& c) {
        return std::to_string(c.foreground) + (c.bold ? "b" : "") + (c.blink ? "*" : "");
    });
}

std::string TerminalScreen::backgrounds(int row) const {
    return runs(row, [](const Cell& c) { return std::to_string(c.background); });
}

std::string padded(std::string_view text) {
    std::size_t glyphs = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a glyph and are not counted: "ab│" is five bytes but
        // three glyphs, and gets 77 blanks. Text of 80 glyphs or more comes back unchanged.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++glyphs;
    }
    std::string row(text);
    if (glyphs < TerminalScreen::kColumns) row.append(TerminalScreen::kColumns - glyphs, ' ');
    return row;
}

std::string cp437(std::string_view utf8) {
    static const std::map<std::string, char> kBytes = {
        {"┌", '\xda'}, {"┐", '\xbf'}, {"└", '\xc0'}, {"┘", '\xd9'}, {"┬", '\xc2'},
        {"│", '\xb3'}, {"─", '\xc4'}, {"∙", '\xf9'}, {"·", '\xfa'},
    };
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            bytes += utf8[i++];
            continue;
        }
        // The dot · is two bytes long in UTF-8, the other keys of the table three.
        std::size_t length = b >= 0xe0 ? 3 : 2;
        auto found = kBytes.find(std::string(utf8.substr(i, length)));
        if (found == kBytes.end()) {
            ADD_FAILURE() << "no CP437 byte known for " << utf8.substr(i, length);
            // The placeholder keeps the conversion going after the failure is recorded.
            bytes += '?';
        } else {
            bytes += found->second;
        }
        i += length;
    }
    return bytes;
}

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "ry-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the name of the
    // directory it made.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    root_ = pattern;
    board_ = root_ / "board";
    // Link targets, captured output and tmux files sit beside the board, not in it, so list() and
    // snapshot() do not see them.
    outside_ = root_ / "outside";
    fs::create_directory(board_);
    fs::create_directory(outside_);
}

Scratch::~Scratch() {
    // With an error code remove_all reports file system errors without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Scratch::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(board_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << (board_ / name);
}

std::string Scratch::read(const std::string& name) const {
    // The marker text keeps a missing file distinct from an empty one in a comparison.
    if (!exists(name)) return "<no file " + name + ">";
    return readWhole(board_ / name);
}

bool Scratch::exists(const std::string& name) const {
    // Looks at the entry itself without following it, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(board_ / name));
}

std::vector<std::string> Scratch::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> Scratch::snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(board_)) {
        // Links are described, not followed, so a link that replaces a file shows up as a change.
        // A file holding "hi" with mode 0644 becomes "hi [0644]".
        const fs::file_status status = entry.symlink_status();
        std::string description;
        if (fs::is_symlink(status)) {
            description = "-> " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            description = "<dir>";
        } else {
            description = readWhole(entry.path());
        }
        char mode[16];
        std::snprintf(mode, sizeof mode, " [%04o]", static_cast<unsigned>(status.permissions()));
        entries[entry.path().filename().string()] = description + mode;
    }
    return entries;
}

RunResult Scratch::run(const std::vector<std::string>& arguments,
                       const std::string& outDevice) const {
    std::vector<std::string> argv{RY_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args = pointers(argv);
    const std::string board = board_.string();
    const std::string outPath = outDevice.empty() ? (root_ / "stdout").string() : outDevice;
    const std::string errPath = (root_ / "stderr").string();

    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
        // Changing directory in the child leaves the test process where it was. Relative paths
        // used from here on, the program's included, resolve against the board. Status 126 marks a
        // failed setup.
        if (chdir(board.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    result.status = waitBounded(pid, RY_PROGRAM);
    // Output sent to a device is not read back, so out stays empty then.
    if (outDevice.empty()) result.out = readWhole(outPath);
    result.err = readWhole(errPath);
    return result;
}

TerminalScreen Scratch::runInTerminal(const std::vector<std::string>& arguments,
                                      const Pane& pane) const {
    std::string command = shellQuote(RY_PROGRAM);
    for (const std::string& argument : arguments) command += " " + shellQuote(argument);
    return showInTerminal(command, pane);
}

TerminalScreen Scratch::showInTerminal(const std::string& shellCommand, const Pane& pane) const {
    TerminalScreen screen;
    // Starts with a blank grid, so a test can still index the cells after one of the early returns
    // below.
    screen.cells = parseCapture("", pane.rows);
    const fs::path errPath = root_ / "terminal-stderr";
    // Removes what an earlier call on this fixture left, so old errors cannot be taken for new
    // ones.
    fs::remove(errPath);

    const fs::path conf = root_ / "tmux.conf";
    {
        std::ofstream out(conf);
        // The pane command is written for sh, whatever the user's login shell is. Without the
        // status line the pane gets the full height asked for.
        out << "set -g default-shell /bin/sh\n"
               "set -g status off\n"
               "set -g history-limit 100\n";
    }
    const std::vector<std::string> env = tmuxEnvironment(root_);
    auto tmux = [&](std::vector<std::string> args) {
        // The socket name, together with TMUX_TMPDIR in env, gives each fixture its own server,
        // and the config file replaces the user's. Calls must share these options to reach the
        // same server.
        std::vector<std::string> argv{"tmux", "-L", "e2e", "-f", conf.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv, env);
    };

    // After the command, the shell reports its status in the pane's title
    // and keeps the pane alive until the server is killed.
    const std::string errors = pane.errorsOnScreen ? "" : " 2>" + shellQuote(errPath.string());
    // The braces apply the redirection to the whole command, and $? is read straight after them,
    // so exit status 3 sets the title "ry-e2e-done 3". Braces do not start a subshell: a command
    // that exits the shell itself ends the pane before the title is set.
    const std::string paneCommand = "cd " + shellQuote(board_.string()) + " && { " + shellCommand +
                                    "; }" + errors + "; printf '\\033]2;" +
                                    std::string(kDoneTitle) + "%s\\033\\\\' \"$?\"; exec sleep 60";
    ToolResult started = tmux({"new-session", "-d", "-x", std::to_string(pane.columns), "-y",
                               std::to_string(pane.rows), "-s", "e2e", paneCommand});
    if (started.status != 0) {
        ADD_FAILURE() << "tmux new-session failed with status " << started.status
                      << " (is tmux installed?)";
        return screen;
    }

    const auto deadline = Clock::now() + kRunDeadline;
    std::string title;
    for (;;) {
        title = tmux({"display-message", "-p", "-t", "e2e", "#{pane_title}"}).out;
        if (title.starts_with(kDoneTitle)) break;
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the command in tmux did not end: " << shellCommand;
            tmux({"kill-server"});
            return screen;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Parses what follows the prefix; atoi stops at the newline tmux prints after the title.
    screen.status = std::atoi(title.c_str() + kDoneTitle.size());

    // -e keeps the colour sequences and -N the trailing spaces, so coloured blanks at the end of a
    // line are not lost.
    screen.capture = tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}).out;
    screen.cells = parseCapture(screen.capture, pane.rows);
    if (!pane.errorsOnScreen) screen.err = readWhole(errPath);
    const std::string cursor = tmux({"display-message", "-p", "-t", "e2e",
                                     "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}"})
                                   .out;
    // tmux counts the cursor from 0, the screen from 1. If tmux prints nothing, x and y stay -1
    // and the cursor reads 0, which is no valid position.
    int x = -1, y = -1, width = 0, height = 0;
    std::istringstream(cursor) >> x >> y >> width >> height;
    EXPECT_EQ(pane.columns, width) << "pane size";
    EXPECT_EQ(pane.rows, height) << "pane size";
    screen.cursorColumn = x + 1;
    screen.cursorRow = y + 1;
    // Comes last because it destroys the pane that the queries above read; it also ends the sleep
    // that kept the pane open.
    tmux({"kill-server"});
    return screen;
}

}  // namespace ry::e2e
