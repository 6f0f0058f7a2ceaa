#pragma once
// What the program needs of the operating system besides files: its
// standard output (and whether it is a terminal that can show the 80 x 25
// screen), standard error, the time of day and the processors it may use.
// posix_system.cpp and windows_system.cpp implement it.

#include <functional>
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
    /// The cause of the first write that failed; a reader that went away
    /// (a closed pipe) counts as none.
    std::string failure() const override { return failure_; }

private:
    /// Prepares standard output for the run, and puts it back at the end.
    static void attach();
    static void detach();
    /// Writes as much of `bytes` as the system takes. Writing to the console
    /// never fails the program: what cannot be written (a closed pipe, a
    /// full disk behind a redirection) is dropped, and the first cause other
    /// than a reader gone away is kept in `failure_`.
    void writeAll(std::string_view bytes);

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
/// screen: its type is "dumb" (or, on POSIX, unknown: TERM unset, empty or
/// "unknown"), or it has fewer than 80 columns or fewer than 25 rows. True
/// when nothing says so.
bool terminalShowsScreen();
/// True when the variable NO_COLOR is set and not empty: the user wants no
/// colours from any program.
bool coloursRefused();
/// True when standard error and standard output are the same terminal.
bool standardErrorSharesTerminal();

/// What the advice on a file that a run could not replace tells of a path:
/// names as the account files give them, empty where unknown (always on
/// Windows, which has no such files).
struct WriteAccess {
    std::string runUser;       // the user the process acts as
    std::string owner;         // the owner of the path (links followed)
    std::string group;         // its group
    bool runMayWrite = false;  // its permissions let the process write it, or it is not there
};

/// The write access of `path`, judged now: after a root run has taken the
/// identity of a board's owner, that owner's.
WriteAccess writeAccessOf(const std::string& path);

/// Seconds since midnight, local time, with hundredths.
float secondsSinceMidnight();

/// The processors this process may run on (at least 1).
unsigned usableProcessors();

/// Runs `work` on `count` threads at once, the caller's among them, and
/// returns when every one has returned. The threads have small stacks (64
/// KiB): `work` keeps little on its stack and never throws. Where no more
/// threads can be started, fewer run it.
void runOnThreads(unsigned count, const std::function<void()>& work);

}  // namespace ry
