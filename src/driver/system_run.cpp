/*
 * Installs signal handling first, then gathers the arguments, files, streams and terminal facts
 * into one Environment, lets the caller's hook change it, runs the program on it and hands back
 * its status.
 */
#include "driver/system_run.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace ry {

int runOnSystem(int argc, char** argv, const std::function<void(Environment&)>& adjust) {
    installSignalHandling();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto files = makeSystemFileSystem();
    StandardOutput output;
    StandardError errors;
    const bool terminal = standardOutputIsTerminal();
    const bool screen = terminal && terminalShowsScreen();
    // At most one of the two terminal flags is set; output that is no terminal sets neither.
    Environment environment{
        .files = *files,
        .output = output,
        .outputIsTerminal = screen,
        .outputIsTextTerminal = terminal && !screen,
        .noColours = coloursRefused(),
        .writeAccess = writeAccessOf,
        .secondsSinceMidnight = secondsSinceMidnight,
        .errors = errors,
        .errorsShareTerminal = standardErrorSharesTerminal(),
    };
    if (adjust) adjust(environment);
    const int status = runProgram(arguments, environment);
    // Comes before the pending signal is acted on, as that may end the process.
    output.flush();
    // Killed by a signal that came before the files were in place.
    endByPendingSignal();
    return status;
}

}  // namespace ry
