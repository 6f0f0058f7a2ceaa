#pragma once
// The program's entry: prepares the console, reads the switches into the
// run's settings and runs exactly one action - the colour chart, quote
// counting, the help screen or, when none of these is asked for, bulletin
// generation. Every failure after start-up ends in the error report.
//
// Standard error is the operator's second channel: once the run is over it
// gets the run's warnings and one message for each failure (diagnostics.h),
// below the screen when it is the terminal that shows the screen. A command
// line with a Unix option (options.h) runs that option instead, before
// anything else and without touching the console or any file.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/output_sink.h"
#include "platform/system.h"

namespace ry {

/// The bound of the wait for the board: 60 seconds.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(60);

/// What a run is given of the world outside it, made with each setting named
/// (`Environment{.files = ..., .output = ...}`); a flag left out is false.
struct Environment {
    FileSystem& files;
    OutputSink& output;             // standard output
    bool outputIsTerminal = false;  // a terminal that can show the 80 x 25 screen
    /// A terminal that cannot show it (dumb, unknown, too small): it gets
    /// the redirected text, its CP437 as UTF-8.
    bool outputIsTextTerminal = false;
    bool noColours = false;  // the screen in the terminal's own colours (NO_COLOR)
    /// Who may write a path, for the advice on a file the run could not
    /// replace (writeAccessOf); empty, the advice names no account.
    std::function<WriteAccess(const std::string& path)> writeAccess = {};
    std::function<float()> secondsSinceMidnight;
    OutputSink& errors;                // standard error
    bool errorsShareTerminal = false;  // standard error is the terminal of standard output
    /// How long a run waits for another to leave the board.
    std::chrono::milliseconds lockWait = kLockWait;
    /// Called after each replacement of a board file with the count so far
    /// (the tests end a run there as if it were killed).
    std::function<void(std::size_t)> afterSwap = {};
};

/// Runs the program once; returns its exit status: 0 after a successful
/// action, the error code after the error report, 64 after an unknown
/// option.
int runProgram(const std::vector<std::string>& arguments, Environment& environment);

}  // namespace ry
