#pragma once
// What the program needs of the operating system besides files: its
// standard output (and whether it is a terminal), the time of day, and
// waiting for a key. POSIX now; a Windows build puts its own file beside it.

#include <string_view>

#include "console/console.h"

namespace ry {

/// Standard output, buffered; `flush` writes everything out.
class StandardOutput : public OutputSink {
public:
    StandardOutput();
    ~StandardOutput() override;
    void write(std::string_view bytes) override;
    void flush() override;

private:
    std::string buffer_;
};

/// Writes `text` to standard error at once; what cannot be written is dropped.
void writeStandardError(std::string_view text);

bool standardOutputIsTerminal();
bool standardInputIsTerminal();

/// Seconds since midnight, local time, with hundredths.
float secondsSinceMidnight();

/// Waits for one key on the terminal.
void waitForKey();

}  // namespace ry
