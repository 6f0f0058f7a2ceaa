#pragma once
// The built program, or any shell command, on a board inside a real 80 x 25
// terminal (a tmux pane). The terminal's screen comes back as 25 rows of 80
// cells, each with its UTF-8 glyph and the SGR colours tmux holds for it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace ry::e2e {

using test::Board;
using test::Outcome;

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

/// Runs the program in the board inside a detached tmux pane (80 x 25
/// unless told, standard error to a file unless told) and returns the pane
/// as the program left it.
TerminalScreen runInTerminal(const Board& board, const std::vector<std::string>& arguments,
                             const Pane& pane = {});
/// The same for any shell command, run in the board directory.
TerminalScreen showInTerminal(const Board& board, const std::string& shellCommand,
                              const Pane& pane = {});

}  // namespace ry::e2e
