#pragma once
// The program under strace: the command lines that record its file system
// calls or make one of them fail (or kill the program on it), and the
// recorded log read back call by call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ry::systest {

/// The system calls through which the program reaches its files. A "?"
/// marks a call that not every architecture has.
inline constexpr std::string_view kFileCalls =
    "openat,?open,read,write,close,fsync,fdatasync,renameat2,?renameat,?rename,?unlink,unlinkat";

/// The system calls that make what was written durable.
inline constexpr std::string_view kSyncCalls = "fsync,fdatasync,?sync_file_range,?syncfs";

/// One call of the log.
struct TracedCall {
    std::string name;   ///< e.g. "openat"
    std::string args;   ///< the text between the parentheses
    long result = 0;    ///< the return value, -1 on failure
    std::string error;  ///< the error name on failure, e.g. "ENOENT"
    bool injected = false;
    std::string normal;  ///< the whole call, the temporaries' random names and addresses masked
    long pid = 0;        ///< the thread that made the call (0 when the log does not say)
    int occurrence = 0;  ///< 1 for the thread's first call of this name, 2 for the next...
                         ///< (as strace counts for `when`)

    /// The first string argument (a path), or "".
    std::string path() const;
    /// The first argument as a number (a file descriptor), or -1.
    int fd() const;
};

/// `text` with the random part of every temporary's name (and the inodes in
/// the commit record) masked:
/// ".QUOTE.ASC.ry-fg20.XXXXXX".
std::string maskTemporaries(const std::string& text);

/// The calls of an strace log written with -o (one process; exit and signal
/// lines are left out).
std::vector<TracedCall> parseStraceLog(std::string_view log);
std::vector<TracedCall> readStraceLog(const std::filesystem::path& log);

/// Why strace cannot be used for fault injection here, or nullopt when it can
/// (installed, at least 4.16 for -e inject, and allowed to trace).
std::optional<std::string> straceUnusable();

/// The strace command line (to put before the program) that records the
/// calls named in `traced` in `log` and applies each of `injections`, e.g.
/// "openat:error=ENOSPC:when=9".
std::vector<std::string> straceCommand(const std::filesystem::path& log, std::string_view traced,
                                       const std::vector<std::string>& injections = {});

}  // namespace ry::systest
