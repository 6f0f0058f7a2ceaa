#pragma once
// A warning for the operator: something in a board file that will not do
// what its author most likely meant, found while the run reads it. Warnings
// never change the console, a file or the exit status; the run collects
// them and writes them to standard error when it has finished.

#include <string>
#include <vector>

namespace ry {

struct Warning {
    std::string file;  // the board's name for the file
    std::string text;  // one line, plain ASCII
};

using Warnings = std::vector<Warning>;

}  // namespace ry
