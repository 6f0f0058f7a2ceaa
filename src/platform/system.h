#pragma once
// What the program needs of the operating system besides files: its
// standard output (and whether it is a terminal), the time of day, and
// waiting for a key. posix_system.cpp and windows_system.cpp implement it.

#include <string>
#include <string_view>

#include "platform/output_sink.h"

namespace ry {

/// Standard output, buffered; `flush` writes everything out. The buffering
/// is shared (standard_output.cpp); each system's file supplies the rest.
class StandardOutput : public OutputSink {
public:
    StandardOutput();
    ~StandardOutput() override;
    void write(std::string_view bytes) override;
    void flush() override;

private:
    /// Prepares standard output for the run, and puts it back at the end.
    static void attach();
    static void detach();
    /// Writes as much of `bytes` as the system takes. Writing to the console
    /// never fails the program: what cannot be written (a closed pipe, a
    /// full disk behind a redirection) is dropped.
    static void writeAll(std::string_view bytes);

    std::string buffer_;
};

bool standardOutputIsTerminal();
bool standardInputIsTerminal();

/// Seconds since midnight, local time, with hundredths.
float secondsSinceMidnight();

/// Waits for one key on the terminal.
void waitForKey();

}  // namespace ry
