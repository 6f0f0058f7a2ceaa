#pragma once
// The console: the program's only visible output. On a terminal it is the
// 80 x 25 screen model, mirrored onto the terminal after every operation so
// that what is shown before a long operation stays visible during it. When
// standard output was redirected at start, the console is a plain byte
// stream instead: CR LF line ends, no colours, no cursor moves, no wrap. A
// terminal that cannot show the screen gets that same stream with its CP437
// bytes as their UTF-8 glyphs, whatever the locale says.

#include <string>
#include <string_view>

#include "console/print.h"
#include "console/screen.h"
#include "console/terminal_renderer.h"
#include "platform/output_sink.h"

namespace ry {

class Console : public PrintTarget {
public:
    enum class Mode {
        Terminal,      // the 80 x 25 screen, drawn
        Redirected,    // the plain stream, CP437 bytes as they are
        TextTerminal,  // the plain stream as UTF-8, for a terminal that cannot show the screen
    };
    /// Whether the screen is drawn in colour or with the terminal's own.
    enum class Colours { Shown, Plain };

    Console(Mode mode, OutputSink& sink, Colours colours = Colours::Shown);

    Mode mode() const { return mode_; }
    const Screen& screen() const { return screen_; }

    void clearScreen();
    /// Raises `code::kIllegalFunctionCall` for a foreground above 31 or a
    /// background above 15 (or any value outside 0-255). A background of -1
    /// keeps the current one.
    void setColour(int foreground, int background = kKeepBackground);
    /// Cursor to `column` of the current row; raises `code::kIllegalFunctionCall`
    /// outside 1-80.
    void locateColumn(int column);
    /// The end of the program: everything out, the terminal left usable.
    void finish();
    /// After `finish`, on a terminal: the cursor to the start of the row
    /// below the screen's 25, so that text written after the program's
    /// screen overwrites none of its cells (a terminal of 25 rows scrolls).
    void moveBelowScreen();

    int column() const override;
    int width() const override { return Screen::kColumns; }
    void lineEnd() override;
    void writeBytes(std::string_view bytes) override;

    static constexpr int kKeepBackground = -1;

private:
    void present();
    /// Writes a run of text without line ends to the plain stream.
    void writeRun(std::string_view run);

    Mode mode_;
    OutputSink& sink_;
    Screen screen_;
    TerminalRenderer renderer_;
    int streamColumn_ = 1;  // redirected stream: bytes of 32 and above since the last line end
};

}  // namespace ry
