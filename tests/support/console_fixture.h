#pragma once
// A console whose output goes to a string, for tests that look at the
// screen model or at the redirected byte stream.

#include <string>

#include "console/console.h"

namespace ry::test {

class StringSink : public OutputSink {
public:
    std::string bytes;
    void write(std::string_view b) override { bytes.append(b); }
};

struct ScreenConsole {
    StringSink sink;
    Console console{Console::Mode::Terminal, sink};
    const Screen& screen() const { return console.screen(); }
    /// Row text with trailing blanks removed.
    std::string row(int r) const {
        std::string text = screen().rowText(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

struct StreamConsole {
    StringSink sink;
    Console console{Console::Mode::Redirected, sink};
};

}  // namespace ry::test
