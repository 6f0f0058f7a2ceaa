#pragma once
// What the program needs of the operating system besides files: its
// standard output (and whether it is a terminal), the time of day, and
// waiting for a key. POSIX now; a Windows build puts its own file beside it.

#include <functional>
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

bool standardOutputIsTerminal();
bool standardInputIsTerminal();

/// Seconds since midnight, local time, with hundredths.
float secondsSinceMidnight();

/// Waits for one key on the terminal.
void waitForKey();

/// The processors this process may run on (at least 1).
unsigned usableProcessors();

/// Runs `work` on `count` threads at once, the caller's among them, and
/// returns when every one has returned. The threads have small stacks (64
/// KiB): `work` keeps little on its stack and never throws. Where no more
/// threads can be started, fewer run it.
void runOnThreads(unsigned count, const std::function<void()>& work);

}  // namespace ry
