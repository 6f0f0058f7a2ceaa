#pragma once
// What the system tests share: boards in private temporary directories, the
// built program run as a child process (directly or under strace) with a
// deadline, snapshots of everything a run may touch, the error report's code,
// generated quote libraries, and a pool that runs many cases in parallel.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ry::systest {

namespace fs = std::filesystem;

inline const std::string kLibraryFile = "RY-QUOTE.LIB";
inline const std::string kCounterFile = "RY-QUOTE.CFG";
inline const std::string kPlainFile = "QUOTE.ASC";
inline const std::string kAnsiFile = "QUOTE.ANS";
/// The hidden file that exists only while a run puts its files in place.
inline const std::string kCommitRecord = ".ry-fg20-commit";

/// Long enough for a loaded CI machine; a run that takes longer hangs.
inline constexpr std::chrono::milliseconds kRunDeadline{20000};

/// A private directory under the system's temporary directory, removed with
/// everything in it on destruction.
class TempDir {
public:
    explicit TempDir(std::string_view tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// Every entry of a directory: its content ("<dir>", "-> target" for a link,
/// "<fifo>" and the like for other kinds) and its permission bits. Files
/// larger than 16 MiB are described by size, inode and modification time
/// instead of their bytes. Keys are `prefix` + "/" + name.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshotOf(const fs::path& dir, const std::string& prefix);

/// The entries in which two snapshots differ, for a failure message; long
/// contents are shown by size and the first bytes.
std::string differences(const Snapshot& expected, const Snapshot& actual);

/// A board: `dir()` where the program runs, `outside()` beside it for link
/// targets, and a work directory for logs and captured output that no run
/// looks at.
class Board {
public:
    Board();
    const fs::path& dir() const { return board_; }
    const fs::path& outside() const { return outside_; }
    const fs::path& work() const { return work_; }

    /// Writes a file of the board (or, with "../outside/x", beside it).
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    void chmod(const std::string& name, fs::perms perms) const;
    void symlink(const std::string& name, const std::string& target) const;
    /// Puts `source` in the board as `name`: a hard link where possible, else a
    /// symbolic one.
    void linkFile(const std::string& name, const fs::path& source) const;

    /// The board and the outside directory together, keys "board/NAME" and
    /// "outside/NAME".
    Snapshot snapshot() const;

private:
    TempDir root_;
    fs::path board_;
    fs::path outside_;
    fs::path work_;
};

/// How a child ended: its exit code, or 128 + n when killed by signal n, or
/// -1 when it was still running at the deadline (it is then killed).
struct Outcome {
    int status = -1;
    bool timedOut = false;
    std::string out;  ///< what it wrote to standard output

    bool signalled() const { return status > 128; }
};

/// A child process in a process group of its own, standard input from
/// /dev/null, standard output and error to files. With a gate, the child
/// waits before its exec until the gate opens, so that several children can
/// be started together.
class Gate;
class Process {
public:
    Process(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& outFile,
            const Gate* gate = nullptr);
    /// Kills and reaps a child still running.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    /// SIGKILL to the child's process group.
    void kill() const;
    /// Waits up to `deadline`; a child still running then is killed.
    Outcome wait(std::chrono::milliseconds deadline = kRunDeadline);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    fs::path outFile_;
};

/// A pipe whose closing releases every child started with it. Gated children
/// inherit the write ends of gates made in other threads until their exec, so
/// gates are used by one thread at a time.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void open();
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }

private:
    int fds_[2] = {-1, -1};
};

/// The built program.
std::string programPath();

/// Runs the program (after `prefix`, e.g. an strace command line) in `dir`
/// with `arguments`; standard output is captured in `outFile`.
Outcome runProgram(const fs::path& dir, const std::vector<std::string>& arguments,
                   const fs::path& outFile, const std::vector<std::string>& prefix = {},
                   std::chrono::milliseconds deadline = kRunDeadline);

/// The code on the error report's "Error: " line, if the output has one.
std::optional<int> reportedCode(std::string_view out);

/// Checks the end of a failed run: the report shown, its code equal to the
/// exit status, no signal. Returns a description of what is wrong, or "".
std::string failureProblem(const Outcome& outcome);

/// Writes a quote library of about `bytes` bytes: quotes of 1 to 6 lines of
/// 1 to 78 printable bytes (never a "^"), each line ending in CR LF, each
/// quote followed by a "^" line; `lastQuote`, if given, is added as the final
/// quote. Returns the number of quotes.
std::size_t writeLibrary(const fs::path& path, std::size_t bytes, std::uint64_t seed,
                         const std::vector<std::string>& lastQuote = {});

/// The counter file's bytes for "current, count".
std::string counterText(std::size_t current, std::size_t count);

/// Runs task(0) ... task(count - 1) on a pool of threads, at least two.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

/// A small fast generator of pseudo-random numbers (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    /// 0 <= n < bound.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

/// Whether `name` has the form the program gives the temporary beside a
/// target: "." + target + "." + six characters; `target` receives the
/// target's name.
bool isTemporaryName(const std::string& name, std::string* target = nullptr);

/// The entries of `snapshot` that are temporaries.
std::vector<std::string> temporaries(const Snapshot& snapshot);

}  // namespace ry::systest
