#pragma once
// What the program needs of the operating system besides files: its
// standard output (and whether it is a terminal that can show the 80 x 25
// screen), standard error, the time of day, and waiting for a key. POSIX
// and Windows each have a file of their own.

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
    /// The cause of the first write that failed; a reader that went away
    /// (a closed pipe) counts as none.
    std::string failure() const override { return failure_; }

private:
    std::string buffer_;
    std::string failure_;
};

/// Standard error, unbuffered: each write goes out at once. What cannot be
/// written is dropped.
class StandardError : public OutputSink {
public:
    void write(std::string_view bytes) override;
};

bool standardOutputIsTerminal();
/// False when the terminal on standard output cannot show the 80 x 25
/// screen: its type is "dumb" (or, on POSIX, unknown: TERM unset or empty),
/// or it is narrower than 80 columns. True when nothing says so.
bool terminalShowsScreen();
/// True when standard error and standard output are the same terminal.
bool standardErrorSharesTerminal();
bool standardInputIsTerminal();

/// Seconds since midnight, local time, with hundredths.
float secondsSinceMidnight();

/// Waits for one key on the terminal.
void waitForKey();

}  // namespace ry
