#include "console/console.h"

#include "base/run_error.h"

namespace ry {

Console::Console(Mode mode, OutputSink& sink) : mode_(mode), sink_(sink) {}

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
    // in the text becomes a CR LF line end.
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte == 13 || byte == 10) {
            out += "\r\n";
            streamColumn_ = 1;
        } else {
            out += b;
            if (byte >= 32) streamColumn_ = (streamColumn_ % 256) + 1;
        }
    }
    sink_.write(out);
}

}  // namespace ry
