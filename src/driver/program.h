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

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/output_sink.h"

namespace ry {

struct Environment {
    FileSystem& files;
    OutputSink& output;     // standard output
    bool outputIsTerminal;  // a terminal that can show the 80 x 25 screen
    bool inputIsTerminal;
    std::function<float()> secondsSinceMidnight;
    std::function<void()> waitForKey;
    OutputSink& errors;        // standard error
    bool errorsShareTerminal;  // standard error is the terminal of standard output
    // For tests and benchmarks only: the variant of the line scanner to run
    // (RY_FG20_SCANNER, e.g. "sse2"); empty, the best this processor runs.
    std::string lineScanner = {};
};

/// Runs the program once; returns its exit status: 0 after a successful
/// action, the error code after the error report, 64 after an unknown
/// option.
int runProgram(const std::vector<std::string>& arguments, Environment& environment);

}  // namespace ry
