#pragma once
// What the end-to-end and system tests share: boards in private temporary
// directories, the built program (or any other tool) run as a child process
// in a process group of its own with a deadline, and snapshots of everything
// a run may touch.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ry::test {

namespace fs = std::filesystem;

inline const std::string kLibraryFile = "RY-QUOTE.LIB";
inline const std::string kCounterFile = "RY-QUOTE.CFG";
inline const std::string kPlainFile = "QUOTE.ASC";
inline const std::string kAnsiFile = "QUOTE.ANS";

/// A library of three quotes: A1 A2, B1, C1.
inline const std::string kThreeQuotes = "A1\r\nA2\r\n^\r\nB1\r\n^\r\nC1\r\n^\r\n";

/// Long enough for a loaded CI machine; a run that takes longer hangs.
inline constexpr std::chrono::milliseconds kRunDeadline{20000};

/// The bytes of a file, "" when it cannot be read.
std::string readFile(const fs::path& path);

/// The executable `name` found on PATH, or "".
std::string findExecutable(const std::string& name);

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

/// How a child ended: its exit code, or 128 + n when killed by signal n, or
/// -1 when it was still running at the deadline (it is then killed).
struct Outcome {
    int status = -1;
    bool timedOut = false;
    std::string out;  ///< what it wrote to standard output
    std::string err;  ///< what it wrote to standard error

    bool signalled() const { return status > 128; }
};

/// A board: `dir()` where the program runs, `outside()` beside it for link
/// targets, and a work directory for logs and captured output that no run
/// looks at.
class Board {
public:
    explicit Board(std::string_view tag = "board");
    const fs::path& dir() const { return board_; }
    const fs::path& outside() const { return outside_; }
    const fs::path& work() const { return work_; }

    /// Writes a file of the board (or, with "../outside/x", beside it).
    void write(const std::string& name, std::string_view bytes) const;
    /// Writes the library and the counter file.
    void lay(std::string_view library, std::string_view counter) const;
    /// The file's bytes, or "<no file NAME>" when there is no such entry.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    /// The names in the board directory, sorted, dot files included.
    std::vector<std::string> list() const;
    void chmod(const std::string& name, fs::perms perms) const;
    void symlink(const std::string& name, const std::string& target) const;
    /// Puts `source` in the board as `name`: a hard link where possible, else a
    /// symbolic one.
    void linkFile(const std::string& name, const fs::path& source) const;

    /// The board and the outside directory together, keys "board/NAME" and
    /// "outside/NAME".
    Snapshot snapshot() const;

    /// Runs the program in the board with `arguments`, standard input from
    /// /dev/null, standard output captured; a run still going at the
    /// deadline is killed and is a test failure.
    /// With `outPath`, standard output goes there instead (a device such as
    /// /dev/full) and is not captured.
    Outcome run(const std::vector<std::string>& arguments, const fs::path& outPath = {}) const;

private:
    TempDir root_;
    fs::path board_;
    fs::path outside_;
    fs::path work_;
};

/// A child process in a process group of its own, standard input from
/// /dev/null, standard output to `outFile` and standard error to `outFile`
/// + ".err", and no other descriptor of this process. `argv[0]` is the
/// executable's path. With an environment the child gets that one instead of
/// this process's. With a gate, the child waits before its exec until the
/// gate opens, so that several children can be started together.
class Gate;
class Process {
public:
    /// Standard output goes to `outFile`, standard error to `errFile` (by
    /// default `outFile` with ".err" added); both are read back by `wait`
    /// when they are regular files.
    Process(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& outFile,
            const Gate* gate = nullptr, const std::vector<std::string>* environment = nullptr,
            const fs::path& errFile = {});
    /// Kills and reaps a child still running.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    /// SIGKILL to the child's process group.
    void kill() const;
    /// Waits up to `deadline`; a child still running then is killed with its
    /// whole process group.
    Outcome wait(std::chrono::milliseconds deadline = kRunDeadline);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    fs::path outFile_;
    fs::path errFile_;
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
/// The command line that runs the program with `arguments`.
std::vector<std::string> programCommand(const std::vector<std::string>& arguments);

/// Runs the program (after `prefix`, e.g. an strace command line) in `dir`
/// with `arguments`; standard output is captured in `outFile`.
Outcome runProgram(const fs::path& dir, const std::vector<std::string>& arguments,
                   const fs::path& outFile, const std::vector<std::string>& prefix = {},
                   std::chrono::milliseconds deadline = kRunDeadline);

}  // namespace ry::test
