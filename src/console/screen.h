#pragma once
// The text screen: 80 columns by 25 rows of cells, each a CP437 byte and a
// colour attribute, with a cursor. This model is the truth of what the
// console shows; the terminal renderer only mirrors it. It does no I/O.
//
// Rows 1-24 are the text area, the only rows that printing writes and
// scrolls; row 25 is touched only by clearing. The cursor column runs to 81:
// column 81 means the row is full (the last character went into column 80),
// so that an 80-character line followed by a line end leaves no empty row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ry {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attribute = 7;
};

class Screen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr int kTextRows = 24;
    static constexpr std::size_t kCells = std::size_t{kColumns} * kRows;

    /// Where a cell is in an array of all of them, row by row; rows and
    /// columns count from 1.
    static std::size_t cellIndex(int row, int column) {
        return static_cast<std::size_t>(row - 1) * std::size_t{kColumns} +
               static_cast<std::size_t>(column - 1);
    }

    Screen();

    /// Rows and columns count from 1.
    const Cell& cell(int row, int column) const { return cells_[cellIndex(row, column)]; }
    int row() const { return row_; }
    int column() const { return column_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    /// 128 for blink (foreground 16-31), 16 x (background mod 8), foreground mod 16.
    std::uint8_t attribute() const;
    /// How many beeps were sounded since the last call (the renderer takes them).
    int takeBeeps();

    /// REQUIRES: foreground 0-31, background 0-15 (the console validates).
    void setColour(int foreground, int background);
    void clear();
    void lineEnd();
    /// Writes one byte at the cursor by the console's character rules.
    void writeByte(std::uint8_t byte);
    /// REQUIRES: column 1-80.
    void locateColumn(int column) { column_ = column; }

    /// The CP437 bytes of one row, for tests and captures.
    std::string rowText(int row) const;

private:
    void putCharacter(std::uint8_t byte);

    std::array<Cell, kCells> cells_;
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    int beeps_ = 0;
};

}  // namespace ry
