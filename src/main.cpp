#include <cstdlib>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace {

std::string lineScannerOfTests() {
    const char* name = std::getenv("RY_FG20_SCANNER");
    return name != nullptr ? name : "";
}

}  // namespace

int main(int argc, char** argv) {
    ry::installSignalHandling();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto files = ry::makeSystemFileSystem();
    ry::StandardOutput output;
    ry::StandardError errors;
    ry::Environment environment{
        .files = *files,
        .output = output,
        .outputIsTerminal = ry::standardOutputIsTerminal() && ry::terminalShowsScreen(),
        .outputIsTextTerminal = ry::standardOutputIsTerminal() && !ry::terminalShowsScreen(),
        .noColours = ry::coloursRefused(),
        .writeAccess = ry::writeAccessOf,
        .secondsSinceMidnight = ry::secondsSinceMidnight,
        .errors = errors,
        .errorsShareTerminal = ry::standardErrorSharesTerminal(),
        .lineScanner = lineScannerOfTests(),
        .lockWait = ry::lockWaitFor(std::getenv("RY_FG20_TEST_LOCK_WAIT_MS")),
        .afterSwap = ry::testSwapHook(std::getenv("RY_FG20_TEST_DIE_AFTER_SWAP")),
    };
    const int status = ry::runProgram(arguments, environment);
    output.flush();
    // Killed by a signal that came before the files were in place.
    ry::endByPendingSignal();
    return status;
}
