#include "console/console.h"

#include "base/run_error.h"
#include "console/cp437.h"

namespace ry {

Console::Console(Mode mode, OutputSink& sink, Colours colours)
    : mode_(mode), sink_(sink), renderer_(colours == Colours::Shown) {}

// Does nothing when redirected, so callers need not test the mode first; an empty rendering causes
// neither a write nor a flush.
void Console::present() {
    if (mode_ != Mode::Terminal) return;
    std::string out;
    renderer_.render(screen_, out);
    if (!out.empty()) {
        sink_.write(out);
        sink_.flush();
    }
}

void Console::clearScreen() {
    screen_.clear();
    present();
}

void Console::setColour(int foreground, int background) {
    const bool keep = background == kKeepBackground;
    // The test comes before the screen is touched, so a refused call leaves both colours as they
    // were.
    if (foreground < 0 || foreground > 31 || (!keep && (background < 0 || background > 15))) {
        throw RunError(code::kIllegalFunctionCall);
    }
    screen_.setColour(foreground, keep ? screen_.background() : background);
}

void Console::locateColumn(int column) {
    if (column < 1 || column > Screen::kColumns) throw RunError(code::kIllegalFunctionCall);
    screen_.locateColumn(column);
    present();
}

void Console::finish() {
    present();
    if (mode_ == Mode::Terminal) sink_.write(TerminalRenderer::closing());
    // In redirected mode this is the only flush made here, as lineEnd() and writeBytes() just
    // write.
    sink_.flush();
}

void Console::moveBelowScreen() {
    if (mode_ != Mode::Terminal) return;
    sink_.write(TerminalRenderer::belowScreen());
    sink_.flush();
}

int Console::column() const {
    return mode_ == Mode::Terminal ? screen_.column() : streamColumn_;
}

void Console::lineEnd() {
    if (mode_ == Mode::Terminal) {
        screen_.lineEnd();
        present();
        return;
    }
    sink_.write("\r\n");
    streamColumn_ = 1;
}

void Console::writeBytes(std::string_view bytes) {
    if (mode_ == Mode::Terminal) {
        for (char b : bytes) screen_.writeByte(static_cast<std::uint8_t>(b));
        present();
        return;
    }
    // A redirected stream gets the bytes as they are, except that a CR or LF
    // in the text becomes a CR LF line end; the runs between go out as they
    // are, with no copy.
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 13 || byte == 10) {
            if (i > from) writeRun(bytes.substr(from, i - from));
            sink_.write("\r\n");
            from = i + 1;
            streamColumn_ = 1;
        } else if (byte >= 32) {
            streamColumn_ = (streamColumn_ % 256) + 1;
        }
    }
    if (from < bytes.size()) writeRun(bytes.substr(from));
}

void Console::writeRun(std::string_view run) {
    if (mode_ == Mode::Redirected) {
        sink_.write(run);
        return;
    }
    // A terminal gets glyphs: no byte of the text reaches it as a control
    // (an ESC in a quote shows as its arrow), but for the beep and the tab,
    // which a terminal sounds and expands itself.
    std::string glyphs;
    glyphs.reserve(run.size());
    for (const char c : run) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 7 || byte == 9) {
            glyphs += c;
        } else {
            appendGlyphUtf8(glyphs, byte);
        }
    }
    sink_.write(glyphs);
}

}  // namespace ry
