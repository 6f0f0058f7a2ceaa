// The signal state both systems share; each system's file installs the
// handler and ends the program by the signal.

#include "platform/signals.h"

#include <csignal>
#include <string>

#include "base/run_error.h"

namespace ry {
namespace {

volatile std::sig_atomic_t noted = 0;
volatile std::sig_atomic_t committed = 0;

// The signal as the operator sends it (kill -TERM, Ctrl-C).
std::string signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#if defined(SIGHUP)
        case SIGHUP:
            return "SIGHUP";
#endif
#if defined(SIGBREAK)
        case SIGBREAK:
            return "SIGBREAK";
#endif
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace

void noteSignal(int signal) {
    if (noted == 0) noted = signal;
}

int pendingSignal() {
    return committed ? 0 : noted;
}

void noteCommitted() {
    committed = 1;
}

void stopIfSignalled() {
    if (const int signal = pendingSignal()) {
        // The report's code says that the run was ended from outside; the
        // message says by what.
        throw RunError(code::kDeviceFault, "", "stopped by " + signalName(signal),
                       "no file changed");
    }
}

}  // namespace ry
