#include "bulletin/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "support/expected_output.h"

namespace ry::frames {
namespace {

using FrameFn = Frame (*)();

// The bytes a frame puts into a bulletin: every line followed by CR LF.
std::string written(Frame frame) {
    std::string bytes;
    for (const std::string& line : frame) bytes += line + "\r\n";
    return bytes;
}

// CP437 text as the glyphs it shows, so that failures print readable pictures.
std::string glyphs(std::string_view cp437) {
    std::string utf8;
    for (char c : cp437) appendGlyphUtf8(utf8, static_cast<unsigned char>(c));
    return utf8;
}

struct SizeCase {
    const char* name;
    FrameFn frame;
    std::vector<std::size_t> lineLengths;
    std::optional<std::size_t> bytesWithLineEnds;  // only the bulletins end lines with CR LF
};

TEST(FramesTest, EveryLineHasItsLengthAndEveryBulletinFrameItsSize) {
    const SizeCase cases[] = {
        {"screen header", screenHeader, {80, 80, 80, 0}, std::nullopt},
        {"plain header", plainHeader, {78, 78, 78, 1}, 243},
        {"ANSI header",
         ansiHeader,
         {27, 24, 21, 17, 22, 23, 24, 24, 20, 23, 24, 23, 17, 23, 20, 23, 24, 24,
          24, 24, 24, 24, 24, 24, 24, 24, 21, 19, 23, 24, 24, 24, 24, 24, 29, 4},
         883},
        {"plain footer", plainFooter, {1, 78, 78, 78}, 243},
        {"ANSI footer",
         ansiFooter,
         {4,  23, 24, 24, 24, 24, 22, 20, 23, 24, 24, 24, 24, 22,
          23, 23, 23, 24, 24, 24, 24, 18, 23, 23, 18, 23, 29},
         659},
        {"screen footer", screenFooter, {0, 80, 80, 80}, std::nullopt},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> lengths;
        for (const std::string& line : c.frame()) lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.lineLengths);
        if (c.bytesWithLineEnds) {
            EXPECT_EQ(written(c.frame()).size(), *c.bytesWithLineEnds);
        }
    }
}

struct TextCase {
    const char* name;
    FrameFn frame;
    std::vector<std::string> lines;  // as glyphs
};

TEST(FramesTest, ScreenAndPlainFramesHoldExactlyTheirTexts) {
    const TextCase cases[] = {
        {"screen header", screenHeader, test::kScreenHeader},
        {"plain header", plainHeader, test::kPlainHeader},
        {"plain footer", plainFooter, test::kPlainFooter},
        {"screen footer", screenFooter, test::kScreenFooter},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        for (const std::string& line : c.frame()) shown.push_back(glyphs(line));
        // An escape or any other control byte would show here as its picture glyph.
        EXPECT_EQ(shown, c.lines);
    }
}

TEST(FramesTest, AnsiBulletinStartsAndEndsWithItsFixedBytes) {
    EXPECT_EQ(written(ansiHeader()).substr(0, 9), "\x1b[0m\x1b[1m\xDA");
    const std::string footer = written(ansiFooter());
    EXPECT_EQ(footer.substr(footer.size() - 7), "\x1b[0m\x1a\r\n");

    // The end-of-file mark is that one byte of the ANSI footer and nowhere else.
    std::size_t marks = 0;
    for (FrameFn frame :
         {screenHeader, plainHeader, ansiHeader, plainFooter, ansiFooter, screenFooter}) {
        const std::string bytes = written(frame());
        marks += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x1a'));
    }
    EXPECT_EQ(marks, 1u);
}

// A minimal 80-column ANSI viewer, just what the ANSI bulletin asks of one:
// cursor up and forward, SGR 0, 1 and 30-37, CR and LF, automatic wrap after
// column 80 and a stop at the end-of-file mark. It records for every cell the
// byte shown, its console colour and how many times the cell was written.
class Viewer {
public:
    static constexpr int kWidth = 80;

    // Viewers differ in when they wrap: at once after column 80 is written, or
    // only when the next printable character comes.
    enum class Wrap { AtOnce, OnNextChar };

    explicit Viewer(Wrap wrap) : wrap_(wrap) {}

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && !stopped_; ++i) {
            const char c = bytes[i];
            if (c == '\x1a') {
                stopped_ = true;
            } else if (c == '\r') {
                column_ = 1;
            } else if (c == '\n') {
                ++row_;
            } else if (c == '\x1b') {
                i = sequence(bytes, i);
            } else if (static_cast<unsigned char>(c) < 32) {
                ADD_FAILURE() << "control byte " << int{c} << " at offset " << i;
            } else {
                put(c);
            }
        }
    }

    int row() const { return row_; }
    int column() const { return column_; }
    int colour() const { return kPcColour[foreground_ - 30] + (high_ ? 8 : 0); }
    int lastRow() const { return cells_.empty() ? 0 : cells_.rbegin()->first.first; }

    // Row `row` as glyphs up to its last written cell; unwritten cells show blank.
    std::string text(int row) const {
        std::string cp437;
        for (int column = 1; column <= kWidth; ++column) {
            const Cell* cell = at(row, column);
            if (cell) {
                cp437.resize(static_cast<std::size_t>(column - 1), ' ');
                cp437 += cell->byte;
            }
        }
        return glyphs(cp437);
    }

    // Row `row` as one character per column: the colour as a hex digit, "."
    // where nothing was written.
    std::string colours(int row) const {
        std::string out;
        for (int column = 1; column <= kWidth; ++column) {
            const Cell* cell = at(row, column);
            out += cell ? "0123456789ABCDEF"[cell->colour] : '.';
        }
        return out;
    }

    // Row `row` as one digit per column: how often the cell was written.
    std::string writeCounts(int row) const {
        std::string out;
        for (int column = 1; column <= kWidth; ++column) {
            const Cell* cell = at(row, column);
            out += static_cast<char>('0' + (cell ? std::min(cell->writes, 9) : 0));
        }
        return out;
    }

private:
    struct Cell {
        char byte;
        int colour;
        int writes;
    };

    // PC colour numbers of the ANSI colours 30-37.
    static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

    const Cell* at(int row, int column) const {
        auto it = cells_.find({row, column});
        return it == cells_.end() ? nullptr : &it->second;
    }

    // Interprets the sequence whose escape byte is at `start`; returns the
    // offset of its last byte.
    std::size_t sequence(std::string_view bytes, std::size_t start) {
        std::size_t end = start + 1;
        if (end >= bytes.size() || bytes[end] != '[') {
            ADD_FAILURE() << "escape without '[' at offset " << start;
            return start;
        }
        ++end;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
            ++end;
        }
        if (end >= bytes.size()) {
            ADD_FAILURE() << "unfinished sequence at offset " << start;
            return bytes.size();
        }
        const std::string_view params = bytes.substr(start + 2, end - start - 2);
        const auto count = [&] { return params.empty() ? 1 : std::stoi(std::string(params)); };
        switch (bytes[end]) {
            case 'A':
                row_ = std::max(1, row_ - count());
                break;
            case 'C':
                column_ = std::min(kWidth, column_ + count());
                break;
            case 'm':
                sgr(params);
                break;
            default:
                ADD_FAILURE() << "unsupported sequence ending in '" << bytes[end] << "'";
        }
        return end;
    }

    void sgr(std::string_view params) {
        std::size_t from = 0;
        do {
            const std::size_t to = std::min(params.find(';', from), params.size());
            const std::string_view p = params.substr(from, to - from);
            const int code = p.empty() ? 0 : std::stoi(std::string(p));
            if (code == 0) {
                high_ = false;
                foreground_ = 37;
            } else if (code == 1) {
                high_ = true;
            } else if (code >= 30 && code <= 37) {
                foreground_ = code;
            } else {
                ADD_FAILURE() << "unsupported SGR " << code;
            }
            from = to + 1;
        } while (from <= params.size());
    }

    void put(char byte) {
        if (column_ > kWidth) {
            column_ = 1;
            ++row_;
        }
        Cell& cell = cells_[{row_, column_}];
        cell.byte = byte;
        cell.colour = colour();
        ++cell.writes;
        ++column_;
        if (wrap_ == Wrap::AtOnce && column_ > kWidth) {
            column_ = 1;
            ++row_;
        }
    }

    Wrap wrap_;
    int row_ = 1;
    int column_ = 1;
    bool high_ = false;
    int foreground_ = 37;
    bool stopped_ = false;
    std::map<std::pair<int, int>, Cell> cells_;
};

// A quote line may leave any colour behind; the frames must not depend on it.
constexpr std::string_view kLeftoverColour = "\x1b[1;31m";

// Viewer::colours as runs of columns, "first-last:colour", "." where nothing
// was written.
std::string colourRuns(const std::string& perColumn) {
    std::string runs;
    std::size_t first = 0;
    for (std::size_t column = 1; column <= perColumn.size(); ++column) {
        if (column < perColumn.size() && perColumn[column] == perColumn[first]) continue;
        if (!runs.empty()) runs += ' ';
        runs += std::to_string(first + 1);
        if (column - 1 != first) runs.append("-").append(std::to_string(column));
        runs += ':';
        const char c = perColumn[first];
        if (c == '.') {
            runs += c;
        } else {
            runs += std::to_string(std::stoi(std::string(1, c), nullptr, 16));
        }
        first = column;
    }
    return runs;
}

template <typename T>
std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct RenderCase {
    const char* name;
    FrameFn frame;
    std::vector<std::string> rows;     // from row 1, as glyphs
    std::vector<std::string> colours;  // as colourRuns gives them
};

// The header's last line is a blank in colour 4; the footer's first is empty.
const RenderCase kRenderCases[] = {
    {"ANSI header", ansiHeader, joined(test::kAnsiHeaderPicture, {" "}),
     joined(test::kAnsiHeaderColours, {"1:4 2-80:."})},
    {"ANSI footer", ansiFooter, joined({""}, test::kAnsiFooterPicture),
     joined({"1-80:."}, test::kAnsiFooterColours)},
};

TEST(AnsiFramesTest, RenderAsTheirPicturesInTheirColoursWritingEachCellOnce) {
    for (Viewer::Wrap wrap : {Viewer::Wrap::AtOnce, Viewer::Wrap::OnNextChar}) {
        SCOPED_TRACE(wrap == Viewer::Wrap::AtOnce ? "wrap at once" : "wrap on next char");
        for (const RenderCase& c : kRenderCases) {
            SCOPED_TRACE(c.name);
            Viewer viewer(wrap);
            viewer.feed(kLeftoverColour);
            viewer.feed(written(c.frame()));

            EXPECT_EQ(viewer.lastRow(), static_cast<int>(c.rows.size()));
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                const int row = static_cast<int>(i) + 1;
                SCOPED_TRACE("row " + std::to_string(row));
                EXPECT_EQ(viewer.text(row), c.rows[i]);
                EXPECT_EQ(colourRuns(viewer.colours(row)), c.colours[i]);
                const std::size_t width = cp437FromUtf8(c.rows[i]).size();
                EXPECT_EQ(viewer.writeCounts(row),
                          std::string(width, '1') + std::string(Viewer::kWidth - width, '0'));
            }
            // Whatever follows a frame starts from the reset state (light grey).
            EXPECT_EQ(viewer.colour(), 7);
        }
    }
}

TEST(AnsiFramesTest, HeaderLeavesTheCursorWhereTheQuoteBegins) {
    for (Viewer::Wrap wrap : {Viewer::Wrap::AtOnce, Viewer::Wrap::OnNextChar}) {
        Viewer viewer(wrap);
        viewer.feed(written(ansiHeader()));
        EXPECT_EQ(viewer.row(), 6);
        EXPECT_EQ(viewer.column(), 1);
    }
}

}  // namespace
}  // namespace ry::frames
