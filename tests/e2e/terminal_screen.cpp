/*
 * Runs a shell command in a detached tmux pane and turns what the pane shows into a grid of cells
 * that tests can compare. showInTerminal starts a tmux server on its own socket, polls the pane
 * title until the shell reports the exit status there, and only then captures the screen, standard
 * error and cursor, killing the server last. parseCapture turns the captured text into cells,
 * carrying a Pen that applySgr updates at each colour sequence. The TerminalScreen methods only
 * read the finished grid.
 */
#include "e2e/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ry::e2e {

namespace fs = std::filesystem;
using test::kRunDeadline;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(2);

// The title the pane's shell sets once the command has ended. tmux handles
// the pane's output in order, so when the title shows, every byte the
// program wrote before it has reached the pane's screen.
constexpr std::string_view kDoneTitle = "ry-e2e-done ";

// Inside single quotes the shell takes everything literally except the single quote itself, which
// has to close the string, add an escaped quote and reopen it: it's becomes 'it'\''s'. Empty text
// gives '', so an empty argument still counts as one.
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

// Runs a program found on PATH with the given environment; standard input
// is /dev/null, standard output is captured.
Outcome runTool(const Board& board, std::vector<std::string> argv,
                const std::vector<std::string>& env) {
    const std::string path = test::findExecutable(argv[0]);
    if (path.empty()) {
        ADD_FAILURE() << argv[0] << " is not installed";
        return {};
    }
    argv[0] = path;
    test::Process process(argv, board.work(), board.work() / "tool", nullptr, &env);
    Outcome outcome = process.wait();
    if (outcome.timedOut) ADD_FAILURE() << argv[0] << ": still running after the deadline, killed";
    return outcome;
}

// The SGR state while a capture is read.
struct Pen {
    // 39 and 49 select the default colours, so a fresh Pen equals the state after an SGR reset.
    int foreground = 39;
    int background = 49;
    bool bold = false;
    bool blink = false;
};

// Codes apply from left to right, and unknown ones are ignored. An empty item counts as 0, so the
// bare sequence ESC[m yields the single value 0 and resets the pen.
void applySgr(Pen& pen, std::string_view parameters) {
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = parameters.find_first_of(";:", start);
        // For the last item end is npos; the oversized length is clamped by substr to the rest of
        // the text.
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
            // Steps over the colour's own arguments, which would otherwise be read as attributes:
            // in 38;5;1 the 5 would turn on blink and the 1 bold.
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
            // A control sequence runs to its first byte in 0x40-0x7e. Only those ending in 'm'
            // touch the pen; others are dropped. If the capture ends first, i lands past the end
            // and the loop stops.
            std::size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
            if (end < capture.size() && capture[end] == 'm') {
                applySgr(pen, capture.substr(i + 2, end - i - 2));
            }
            i = end + 1;
        } else if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
            // An operating system command ends with BEL, one byte, or with ESC and a backslash,
            // two bytes. Without a terminator the rest of the capture is skipped, but the row read
            // so far is kept.
            std::size_t end = capture.find_first_of("\a\x1b", i + 2);
            if (end == std::string_view::npos) break;
            i = end + (capture[end] == '\a' ? 1 : 2);
        } else {
            // The lead byte gives the glyph's length in UTF-8: 0xe2, which starts ←, means 3
            // bytes. Each glyph fills one cell.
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
    // Forces the promised shape whatever the capture held: surplus rows and cells are cut, missing
    // ones become blanks in the default colours. An empty capture thus gives a blank screen.
    rows.resize(static_cast<std::size_t>(paneRows));
    for (auto& r : rows) r.resize(TerminalScreen::kColumns);
    return rows;
}

std::vector<std::string> tmuxEnvironment(const fs::path& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // These are dropped so that the values added below are the only ones, and so that a run
        // started inside tmux does not pass on that session. The "=" keeps the match exact:
        // "TERM=" leaves TERMINFO alone.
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

const Cell& TerminalScreen::at(int row, int column) const {
    // Row 0 or column 0 wraps to a huge index in the cast, so it throws std::out_of_range like one
    // that is too large.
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
    // Goes one column past the end to close the last run. With key 93 in columns 1-57 and 37
    // after, column 58 writes "1-57:93" and column 81 writes "58-80:37".
    for (int column = 2; column <= kColumns + 1; ++column) {
        std::string next = column <= kColumns ? key(at(row, column)) : std::string();
        // The column test matters for an empty key, which would equal the empty string used past
        // the end and lose the last run.
        if (column <= kColumns && next == current) continue;
        if (!text.empty()) text += " ";
        text += std::to_string(first);
        if (column - 1 != first) text.append("-").append(std::to_string(column - 1));
        text += ":" + current;
        first = column;
        current = next;
    }
    return text;
}

std::string TerminalScreen::foregrounds(int row) const {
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
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so ← counts once
        // for its three bytes. Text of 80 glyphs or more comes back unpadded.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++glyphs;
    }
    std::string row(text);
    if (glyphs < TerminalScreen::kColumns) row.append(TerminalScreen::kColumns - glyphs, ' ');
    return row;
}

TerminalScreen runInTerminal(const Board& board, const std::vector<std::string>& arguments,
                             const Pane& pane) {
    std::string command = shellQuote(test::programPath());
    for (const std::string& argument : arguments) command.append(" ").append(shellQuote(argument));
    return showInTerminal(board, command, pane);
}

TerminalScreen showInTerminal(const Board& board, const std::string& shellCommand,
                              const Pane& pane) {
    TerminalScreen screen;
    // Gives the early returns below a blank grid that at() can still index; status stays -1 there.
    screen.cells = parseCapture("", pane.rows);
    const fs::path errPath = board.work() / "terminal-stderr";
    // Keeps the errors of an earlier run on the same board from being read as this one's.
    fs::remove(errPath);

    const fs::path conf = board.work() / "tmux.conf";
    {
        std::ofstream out(conf);
        // A status line would take a row away from the pane.
        out << "set -g default-shell /bin/sh\n"
               "set -g status off\n"
               "set -g history-limit 100\n";
    }
    const std::vector<std::string> env = tmuxEnvironment(board.work());
    auto tmux = [&](std::vector<std::string> args) {
        // Every call has to name the same socket to reach the same server; -f replaces the user's
        // own configuration.
        std::vector<std::string> argv{"tmux", "-L", "e2e", "-f", conf.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(board, argv, env);
    };

    // After the command, the shell reports its status in the pane's title
    // and keeps the pane alive until the server is killed.
    std::string paneCommand = "cd " + shellQuote(board.dir().string()) + " && { ";
    paneCommand.append(shellCommand).append("; }");
    // Placed after the closing brace, the redirection covers every command in the group.
    if (!pane.errorsOnScreen) paneCommand.append(" 2>").append(shellQuote(errPath.string()));
    // The printf must directly follow the group, since "$?" holds the status of the last command
    // run.
    paneCommand.append("; printf '\\033]2;")
        .append(kDoneTitle)
        .append("%s\\033\\\\' \"$?\"; exec sleep 60");
    Outcome started = tmux({"new-session", "-d", "-x", std::to_string(pane.columns), "-y",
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
        // Tested after the title, so a command that has just ended still counts as finished.
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the command in tmux did not end: " << shellCommand;
            tmux({"kill-server"});
            return screen;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The status follows the prefix: "ry-e2e-done 53" gives 53.
    screen.status = std::atoi(title.c_str() + kDoneTitle.size());

    // -e keeps the SGR sequences, and -N the trailing blanks, whose colours would otherwise be
    // lost to the defaults.
    screen.capture = tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}).out;
    screen.cells = parseCapture(screen.capture, pane.rows);
    if (!pane.errorsOnScreen) screen.err = test::readFile(errPath);
    const std::string cursor = tmux({"display-message", "-p", "-t", "e2e",
                                     "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height}"})
                                   .out;
    // If tmux prints nothing these values stay, so the size checks fail and the cursor becomes 0,
    // which is no valid position.
    int x = -1, y = -1, width = 0, height = 0;
    std::istringstream(cursor) >> x >> y >> width >> height;
    EXPECT_EQ(pane.columns, width) << "pane size";
    EXPECT_EQ(pane.rows, height) << "pane size";
    // tmux counts from 0: cursor_y 11 is row 12.
    screen.cursorColumn = x + 1;
    screen.cursorRow = y + 1;
    tmux({"kill-server"});
    return screen;
}

}  // namespace ry::e2e
