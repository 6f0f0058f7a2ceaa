/*
 * Connects the run to the system's signals, standard streams, terminal, file permissions and
 * clock. The signal handler only notes a signal; ordinary code learns of it through pendingSignal,
 * and endByPendingSignal later ends the process by that same signal. installSignalHandling has to
 * run before output starts, since ignoring SIGPIPE is what lets writeAll meet a closed pipe as
 * EPIPE instead of being killed.
 */
#include "platform/system.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/exact_rounding.h"
#include "platform/posix_identity.h"
#include "platform/signals.h"

namespace ry {
namespace {

// Runs in signal context, so it may do no more than noteSignal's store to a sig_atomic_t: no
// allocation, locks or output.
extern "C" void onSignal(int signal) {
    noteSignal(signal);
}

bool inGroups(gid_t group) {
    if (group == getegid()) return true;
    // The first call, with size 0, only counts the groups; a failure of either call leaves an
    // empty range, so the answer is false.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int n = getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), group) !=
           groups.begin() + std::max(n, 0);
}

}  // namespace

void installSignalHandling() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the file-size limit (ulimit -f) then fails with EFBIG,
    // which is a full disk to the run, instead of killing it.
    sigaction(SIGXFSZ, &ignore, nullptr);
    // No SA_RESTART: a write to a full pipe returns at the signal instead of
    // carrying on.
    struct sigaction note {};
    note.sa_handler = onSignal;
    sigemptyset(&note.sa_mask);
    // Each of the three blocks the others while the handler runs, so noteSignal's test and store
    // are not interleaved and the first signal stays the noted one.
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&note.sa_mask, signal);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before {};
        // A signal ignored by whoever started the program (nohup) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &note, nullptr);
    }
}

void endByPendingSignal() {
    const int signal = pendingSignal();
    if (signal == 0) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The default action must be back before raise, or onSignal would merely note the signal again
    // and the process would live on.
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

void StandardOutput::attach() {}
void StandardOutput::detach() {}

void StandardOutput::writeAll(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        // An interrupted write is retried only while no signal is pending; after noteCommitted
        // that is always so, and the output is finished.
        if (n < 0 && errno == EINTR && pendingSignal() == 0) continue;
        // The first failure is kept; a reader that closed the pipe is not recorded as one.
        if (n < 0 && failure_.empty() && errno != EPIPE) failure_ = std::strerror(errno);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void StandardError::write(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        // Retried even with a signal pending, so that a message about the stop still gets out.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool terminalShowsScreen() {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0 ||
        std::strcmp(type, "unknown") == 0) {
        return false;
    }
    // A size of 0 is a terminal that does not know its own.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return true;
    // 80 by 24 is too small, 80 by 25 is enough.
    return !((size.ws_col > 0 && size.ws_col < 80) || (size.ws_row > 0 && size.ws_row < 25));
}

bool standardErrorSharesTerminal() {
    if (isatty(STDOUT_FILENO) != 1 || isatty(STDERR_FILENO) != 1) return false;
    struct stat out {};
    struct stat err {};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    // Two different device nodes can stand for one terminal; their device numbers then match
    // though their inodes differ.
    return (out.st_dev == err.st_dev && out.st_ino == err.st_ino) || out.st_rdev == err.st_rdev;
}

WriteAccess writeAccessOf(const std::string& path) {
    WriteAccess access;
    access.runUser = userName(geteuid());
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        access.runMayWrite = true;  // nothing there that refuses the run
        return access;
    }
    access.owner = userName(st.st_uid);
    access.group = groupName(st.st_gid);
    // Only one class of bits counts: an owner facing mode 0060 may not write, even as a member of
    // the group.
    const mode_t bit = st.st_uid == geteuid() ? S_IWUSR : inGroups(st.st_gid) ? S_IWGRP : S_IWOTH;
    // Root writes whatever the permissions say.
    access.runMayWrite = geteuid() == 0 || (st.st_mode & bit) != 0;
    return access;
}

float secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Cut, not rounded: 13:05:09.876 gives 47109 seconds and 87 hundredths.
    const long hundredths = now.tv_nsec / 10000000;
    const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return secondsWithHundredths(seconds, hundredths);
}

}  // namespace ry
