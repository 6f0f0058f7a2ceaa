#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/files.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto files = ry::makeSystemFileSystem();
    ry::StandardOutput output;
    ry::Environment environment{*files,
                                output,
                                ry::standardOutputIsTerminal(),
                                ry::standardInputIsTerminal(),
                                ry::secondsSinceMidnight,
                                ry::waitForKey};
    ry::Warnings warnings;
    const int status = ry::runProgram(arguments, environment, &warnings);
    output.flush();
    for (const ry::Warning& warning : warnings) {
        ry::writeStandardError("ry-fg20: warning: " + warning.file + ": " + warning.text + "\n");
    }
    return status;
}
