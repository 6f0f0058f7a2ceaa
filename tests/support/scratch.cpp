/*
 * Gives each test a private directory tree, runs programs in it as child processes, and turns what
 * they leave behind into strings that can be compared. A run goes from a command line through fork
 * and exec into output files, which are read back once the child has been reaped or killed at its
 * deadline. Directory states become maps from entry name to content plus mode, so two of them can
 * be compared key by key. Setup problems such as a failed fork or mkdtemp are reported as test
 * failures instead of exceptions. The process ID and the reaped flag together decide whether
 * signalling and waiting are still allowed.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ry::test {

namespace {

using Clock = std::chrono::steady_clock;

// 16u << 20 is 16777216; a file of exactly that size is still shown by its bytes, as the
// comparison is strict.
constexpr std::uintmax_t kLargeFile = 16u << 20;

// An exit code of 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Only the first 60 bytes are kept, with CR LF written as \x0d\x0a; a value of 100 bytes then ends
// in "... (100 bytes)", which counts the raw bytes, not the escaped ones.
std::string shown(const std::string& value) {
    constexpr std::size_t kShown = 60;
    std::string text;
    for (char c : value.substr(0, kShown)) {
        // Where char is signed, byte 0xff would otherwise be widened to a negative int and printed
        // with more than two hex digits.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
            text += escaped;
        }
    }
    if (value.size() > kShown) text += "... (" + std::to_string(value.size()) + " bytes)";
    return text;
}

}  // namespace

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string findExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element, as in "/bin::/usr/bin", stands for the current directory.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

TempDir::TempDir(std::string_view tag) {
    // mkdtemp overwrites the six X in place, so they must come last and the buffer must be
    // writable; the string then holds the real name.
    std::string pattern = (fs::temp_directory_path() / "ry-test-").string();
    pattern.append(tag).append("-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code is used because an exception must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Subdirectories are not entered, and a directory that cannot be opened gives an empty snapshot.
Snapshot snapshotOf(const fs::path& dir, const std::string& prefix) {
    Snapshot entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        // The status is that of the entry itself, so a dangling link is described by its target
        // text. The kinds are sorted out before any read because opening a FIFO would block until
        // a writer came.
        const fs::file_status status = entry.symlink_status();
        std::string description;
        if (fs::is_symlink(status)) {
            description = "-> " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            description = "<dir>";
        } else if (fs::is_fifo(status)) {
            description = "<fifo>";
        } else if (!fs::is_regular_file(status)) {
            description = "<special>";
        } else {
            struct stat st {};
            ::stat(entry.path().c_str(), &st);
            if (static_cast<std::uintmax_t>(st.st_size) > kLargeFile) {
                description = "<large file of " + std::to_string(st.st_size) + " bytes, inode " +
                              std::to_string(st.st_ino) + ", modified " +
                              std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec) + ">";
            } else {
                description = readFile(entry.path());
            }
        }
        char mode[16];
        // The mode is part of the value, so a chmod alone makes two snapshots differ: content "x"
        // with mode 0644 becomes "x [0644]".
        std::snprintf(mode, sizeof mode, " [%04o]", static_cast<unsigned>(status.permissions()));
        entries[prefix + "/" + entry.path().filename().string()] = description + mode;
    }
    return entries;
}

// The first pass finds missing and changed entries, the second those only in `actual`; equal
// snapshots give an empty string.
std::string differences(const Snapshot& expected, const Snapshot& actual) {
    std::string text;
    for (const auto& [name, value] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) {
            text += "  " + name + " is missing (expected " + shown(value) + ")\n";
        } else if (found->second != value) {
            text +=
                "  " + name + " is " + shown(found->second) + ", expected " + shown(value) + "\n";
        }
    }
    for (const auto& [name, value] : actual) {
        if (!expected.count(name)) text += "  " + name + " is new: " + shown(value) + "\n";
    }
    return text;
}

Board::Board(std::string_view tag) : root_(tag) {
    board_ = root_.path() / "board";
    outside_ = root_.path() / "outside";
    work_ = root_.path() / "work";
    fs::create_directory(board_);
    fs::create_directory(outside_);
    fs::create_directory(work_);
}

// An existing file is truncated in place, so writing to a name made by linkFile would also change
// the source behind the link.
void Board::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(board_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << (board_ / name);
}

void Board::lay(std::string_view library, std::string_view counter) const {
    write(kLibraryFile, library);
    write(kCounterFile, counter);
}

std::string Board::read(const std::string& name) const {
    if (!exists(name)) return "<no file " + name + ">";
    return readFile(board_ / name);
}

// Looks at the link itself, so a dangling symbolic link counts as present.
bool Board::exists(const std::string& name) const {
    return fs::exists(fs::symlink_status(board_ / name));
}

std::vector<std::string> Board::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Board::chmod(const std::string& name, fs::perms perms) const {
    fs::permissions(board_ / name, perms);
}

void Board::symlink(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, board_ / name);
}

void Board::linkFile(const std::string& name, const fs::path& source) const {
    // Large libraries are shown in snapshots by inode and time, which a link
    // of either kind keeps.
    std::error_code error;
    fs::create_hard_link(source, board_ / name, error);
    // The target is made absolute because a relative one would be resolved from the board
    // directory.
    if (error) fs::create_symlink(fs::absolute(source), board_ / name);
}

Snapshot Board::snapshot() const {
    Snapshot all = snapshotOf(board_, "board");
    // The two prefixes keep the keys apart, so merge drops no entry.
    all.merge(snapshotOf(outside_, "outside"));
    return all;
}

Outcome Board::run(const std::vector<std::string>& arguments, const fs::path& outPath) const {
    Outcome outcome;
    if (outPath.empty()) {
        outcome = runProgram(board_, arguments, work_ / "stdout");
    } else {
        // The error file is named explicitly, since the default would put ".err" after the device
        // name, as in "/dev/full.err".
        Process process(programCommand(arguments), board_, outPath, nullptr, nullptr,
                        work_ / "stderr");
        outcome = process.wait();
    }
    if (outcome.timedOut) ADD_FAILURE() << "the program was still running at the deadline, killed";
    return outcome;
}

Gate::Gate() {
    if (pipe2(fds_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2: " << std::strerror(errno);
}

Gate::~Gate() {
    // The write end goes first, so children still waiting are released even if the test never
    // opened the gate.
    open();
    if (fds_[0] >= 0) close(fds_[0]);
}

void Gate::open() {
    if (fds_[1] >= 0) close(fds_[1]);
    // The -1 makes a second call harmless; otherwise the destructor could close an unrelated
    // descriptor that had reused the number.
    fds_[1] = -1;
}

Process::Process(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& outFile,
                 const Gate* gate, const std::vector<std::string>* environment,
                 const fs::path& errFile)
    : outFile_(outFile), errFile_(errFile.empty() ? fs::path(outFile.string() + ".err") : errFile) {
    // Everything the child needs is made before the fork: between fork and
    // exec it only makes system calls.
    std::vector<std::string> strings = argv;
    // These pointers lead into `strings`, which must not change or go away before the exec.
    std::vector<char*> args;
    for (std::string& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (environment != nullptr) {
        envStrings = *environment;
        for (std::string& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
    char** const childEnvironment = environment != nullptr ? envp.data() : environ;
    const std::string dir = cwd.string();
    // The child opens these paths after its chdir, while wait() resolves them from this process's
    // directory, so relative paths agree only if both directories are the same.
    const std::string out = outFile.string();
    const std::string err = errFile_.string();
    const int gateFd = gate != nullptr ? gate->readEnd() : -1;
    const int gateWriteFd = gate != nullptr ? gate->writeEnd() : -1;

    pid_ = fork();
    if (pid_ == 0) {
        // Joining the group before waiting at the gate puts whatever the program later starts into
        // it too, unless that leaves the group itself.
        setpgid(0, 0);
        if (gateFd >= 0) {
            // The write end, inherited too, would keep the gate shut.
            if (gateWriteFd >= 0) ::close(gateWriteFd);
            char byte;
            // The read returns 0 once the last write end is closed; only an interrupting signal
            // repeats it.
            while (::read(gateFd, &byte, 1) < 0 && errno == EINTR) {
            }
        }
        // Status 126 means that the setup failed and 127 that the exec did. _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        // Nothing else of this process reaches the child (other threads
        // open files all the time): the program's descriptors are the same
        // in every run.
        if (close_range(3, ~0u, 0) != 0) {
            // Used where close_range fails, for instance on a kernel without it.
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        }
        // execve does not search PATH, and a relative args[0] is looked up from the new directory.
        execve(args[0], args.data(), childEnvironment);
        _exit(127);
    }
    if (pid_ < 0) {
        // With pid_ at -1, kill() and the destructor do nothing, and wait() returns an outcome
        // with status -1.
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return;
    }
    setpgid(pid_, pid_);  // also here, so that kill() works before the child ran
}

Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        kill();
        int ignored;
        waitpid(pid_, &ignored, 0);
    }
}

void Process::kill() const {
    // The negative number addresses the whole group. After reaping, the ID may belong to someone
    // else, hence the flag.
    if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

// Polls without blocking so that the deadline can be checked. Call it once per process: after
// reaping, another waitpid fails and is reported as a test failure.
Outcome Process::wait(std::chrono::milliseconds deadline) {
    Outcome outcome;
    if (pid_ <= 0) return outcome;
    const auto end = Clock::now() + deadline;
    // Sleeps grow from 50 microseconds through 100, 200 and so on to 1600, then stay at 2000, so
    // short runs are noticed quickly and long ones cost little processor time.
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        int waitStatus = 0;
        const pid_t done = waitpid(pid_, &waitStatus, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            outcome.status = statusOf(waitStatus);
            break;
        }
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            reaped_ = true;
            return outcome;
        }
        if (Clock::now() > end) {
            kill();
            // This wait may block, as the child has just been sent SIGKILL. Its status is
            // discarded, leaving -1, but output written so far is still read below.
            waitpid(pid_, &waitStatus, 0);
            reaped_ = true;
            outcome.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    // A group member left over (a tracee whose tracer died) goes too.
    ::kill(-pid_, SIGKILL);
    // Devices (/dev/full, /dev/null) are not read back.
    if (fs::is_regular_file(outFile_)) outcome.out = readFile(outFile_);
    if (fs::is_regular_file(errFile_)) outcome.err = readFile(errFile_);
    return outcome;
}

std::string programPath() {
    return RY_PROGRAM;
}

std::vector<std::string> programCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
#if defined(RY_PROGRAM_EMULATOR)
    // Built for another processor: the emulator's words come first.
    std::istringstream emulator(RY_PROGRAM_EMULATOR);
    // Splits at whitespace, so a single emulator argument cannot contain a space.
    for (std::string word; emulator >> word;) argv.push_back(word);
#endif
    argv.push_back(programPath());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// The order is prefix, emulator if there is one, program, arguments. The first word of a prefix
// must be a path, such as findExecutable returns. A timeout is only marked in the outcome here;
// Board::run turns it into a test failure.
Outcome runProgram(const fs::path& dir, const std::vector<std::string>& arguments,
                   const fs::path& outFile, const std::vector<std::string>& prefix,
                   std::chrono::milliseconds deadline) {
    std::vector<std::string> argv = prefix;
    const std::vector<std::string> command = programCommand(arguments);
    argv.insert(argv.end(), command.begin(), command.end());
    Process process(argv, dir, outFile);
    return process.wait(deadline);
}

}  // namespace ry::test
