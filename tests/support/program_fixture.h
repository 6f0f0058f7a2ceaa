#pragma once
// Runs the whole program in memory: the fake file system for files, a
// string for its redirected standard output, a fixed time of day.

#include <string>
#include <vector>

#include "driver/program.h"
#include "support/console_fixture.h"
#include "support/fake_files.h"

namespace ry::test {

struct ProgramRun {
    FakeFileSystem fs;
    StringSink out;
    bool terminal = false;
    float clock = 3600.25f;
    Warnings warnings;  // of the last run

    int run(const std::vector<std::string>& arguments) {
        out.bytes.clear();
        warnings.clear();
        Environment environment{fs, out, terminal, false, [this] { return clock; }, [] {}};
        return runProgram(arguments, environment, &warnings);
    }
};

}  // namespace ry::test
