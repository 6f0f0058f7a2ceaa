#pragma once
// The program's entry: prepares the console, reads the switches into the
// run's settings and runs exactly one action - the colour chart, quote
// counting, the help screen or, when none of these is asked for, bulletin
// generation. Every failure after start-up ends in the error report.

#include <functional>
#include <string>
#include <vector>

#include "base/warning.h"
#include "console/console.h"
#include "platform/files.h"

namespace ry {

struct Environment {
    FileSystem& files;
    OutputSink& output;
    bool outputIsTerminal;
    bool inputIsTerminal;
    std::function<float()> secondsSinceMidnight;
    std::function<void()> waitForKey;
};

/// Runs the program once; returns its exit status: 0 after a successful
/// action, the error code after the error report. With `warnings`, adds
/// there what the run noticed in the board's files.
int runProgram(const std::vector<std::string>& arguments, Environment& environment,
               Warnings* warnings = nullptr);

}  // namespace ry
