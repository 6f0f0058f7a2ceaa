#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/signals.h"
#include "platform/system.h"

namespace ry {
namespace {

volatile sig_atomic_t noted = 0;
volatile sig_atomic_t committed = 0;

extern "C" void noteSignal(int signal) {
    if (noted == 0) noted = signal;
}

}  // namespace

void installSignalHandling() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // No SA_RESTART: a write to a full pipe or a wait for a key returns at
    // the signal instead of carrying on.
    struct sigaction note {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&note.sa_mask, signal);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before {};
        // A signal ignored by whoever started the program (nohup) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &note, nullptr);
    }
}

int pendingSignal() {
    return committed ? 0 : noted;
}

void noteCommitted() {
    committed = 1;
}

void endByPendingSignal() {
    const int signal = pendingSignal();
    if (signal == 0) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

StandardOutput::StandardOutput() {
    buffer_.reserve(1 << 16);
}

StandardOutput::~StandardOutput() {
    flush();
}

void StandardOutput::write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= (1 << 16)) flush();
}

void StandardOutput::flush() {
    // Writing to the console never fails the program: what cannot be
    // written (a closed pipe, a full disk behind a redirection) is dropped.
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR && pendingSignal() == 0) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

float secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const long hundredths = now.tv_nsec / 10000000;
    const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return static_cast<float>(seconds) + static_cast<float>(hundredths) / 100.0f;
}

void waitForKey() {
    if (pendingSignal() != 0) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace ry
