#pragma once
// The end-to-end fixture: a fresh board directory per test, in which the built
// program runs either with its standard output redirected to a file or inside
// a real 80 x 25 terminal (a tmux pane). Files are written and read as raw
// bytes; the terminal's screen comes back as 25 rows of 80 cells, each with
// its UTF-8 glyph and the SGR colours tmux holds for it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ry::e2e {

/// What a run with redirected standard output left: the bytes it wrote to
/// standard output and to standard error, and its exit status (128 + n when
/// killed by signal n).
struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

/// One character cell of the terminal, as the tmux capture describes it.
struct Cell {
    std::string glyph = " ";  ///< UTF-8
    int foreground = 39;      ///< SGR code: 30-37, 90-97, 39 default, 38 extended
    int background = 49;      ///< SGR code: 40-47, 100-107, 49 default, 48 extended
    bool bold = false;
    bool blink = false;
};

/// The terminal pane a command runs in: its size, and whether standard
/// error goes to the pane too (otherwise to a file).
struct Pane {
    int columns = 80;
    int rows = 25;
    bool errorsOnScreen = false;
};

/// The terminal after a run: cells, cursor (1-based) and the exit status of
/// the command that ran in it.
struct TerminalScreen {
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    std::vector<std::vector<Cell>> cells;  // the pane's rows (kRows unless told) x kColumns
    int cursorRow = 0;
    int cursorColumn = 0;
    int status = -1;
    std::string err;      ///< standard error, when it went to a file
    std::string capture;  ///< the raw capture, for diagnostics

    /// REQUIRES: 1 <= row <= the pane's rows, 1 <= column <= 80.
    const Cell& at(int row, int column) const;
    /// The 80 glyphs of a row joined, trailing blanks included.
    std::string row(int row) const;
    /// The row's cells as runs of columns with the same key, e.g.
    /// "1-57:93 58-80:37".
    std::string runs(int row, const std::function<std::string(const Cell&)>& key) const;
    /// The row's foreground colours as runs; a "b" marks bold cells, a "*"
    /// blinking ones: "1-57:93 58-80:37".
    std::string foregrounds(int row) const;
    /// The row's background colours as runs: "1-80:40".
    std::string backgrounds(int row) const;
};

/// The 80-column row that `text` (UTF-8) shows when printed from column 1.
std::string padded(std::string_view text);

/// CP437 bytes of a UTF-8 text made of ASCII and the box-drawing and dot
/// characters the program's frames use (┌ ┐ └ ┘ ┬ │ ─ ∙ ·).
std::string cp437(std::string_view utf8);

/// A scratch board directory, removed with everything in it on destruction.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    /// The board directory in which the program runs.
    const std::filesystem::path& dir() const { return board_; }
    /// A directory beside the board, for link targets and the like.
    const std::filesystem::path& outside() const { return outside_; }

    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    /// The names in the board directory, sorted, dot files included.
    std::vector<std::string> list() const;
    /// Every entry of the board with its content ("<dir>" for a directory,
    /// "-> target" for a link) and its permission bits, for comparing the
    /// board before and after a run.
    std::map<std::string, std::string> snapshot() const;

    /// Runs the program in the board with `arguments`, standard input from
    /// /dev/null and standard output and error to files (standard output to
    /// `outPath` when given, a device such as /dev/full).
    RunResult run(const std::vector<std::string>& arguments, const std::string& outPath = "") const;

    /// Runs the program in the board inside a detached tmux pane (80 x 25
    /// unless told) and returns the pane as the program left it.
    TerminalScreen runInTerminal(const std::vector<std::string>& arguments,
                                 const Pane& pane = {}) const;
    /// The same for any shell command, run in the board directory.
    TerminalScreen showInTerminal(const std::string& shellCommand, const Pane& pane = {}) const;

private:
    std::filesystem::path root_;
    std::filesystem::path board_;
    std::filesystem::path outside_;
};

}  // namespace ry::e2e
