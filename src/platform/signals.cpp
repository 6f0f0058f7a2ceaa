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
        throw RunError(code::kDeviceFault, "", "stopped by signal " + std::to_string(signal));
    }
}

}  // namespace ry
