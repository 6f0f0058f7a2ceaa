#pragma once
// Runs the whole program in memory: the fake file system for files, strings
// for its redirected standard output and its standard error, a fixed time
// of day.

#include <string>
#include <vector>

#include "driver/program.h"
#include "support/console_fixture.h"
#include "support/fake_files.h"

namespace ry::test {

struct ProgramRun {
    FakeFileSystem fs;
    StringSink out;
    StringSink err;
    bool terminal = false;
    bool errorsShareTerminal = false;
    float clock = 3600.25f;
    std::chrono::milliseconds lockWait = kLockWait;
    std::function<void(std::size_t)> afterSwap;

    int run(const std::vector<std::string>& arguments) {
        out.bytes.clear();
        err.bytes.clear();
        Environment environment{.files = fs,
                                .output = out,
                                .outputIsTerminal = terminal,
                                .secondsSinceMidnight = [this] { return clock; },
                                .errors = err,
                                .errorsShareTerminal = errorsShareTerminal,
                                .lockWait = lockWait,
                                .afterSwap = afterSwap};
        return runProgram(arguments, environment);
    }
};

}  // namespace ry::test
