#include "system/system_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace ry::systest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t kLargeFile = 16u << 20;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

std::string shown(const std::string& value) {
    constexpr std::size_t kShown = 60;
    std::string text;
    for (char c : value.substr(0, kShown)) {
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

TempDir::TempDir(std::string_view tag) {
    std::string pattern =
        (fs::temp_directory_path() / ("ry-system-" + std::string(tag) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Snapshot snapshotOf(const fs::path& dir, const std::string& prefix) {
    Snapshot entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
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
                description = readWhole(entry.path());
            }
        }
        char mode[16];
        std::snprintf(mode, sizeof mode, " [%04o]", static_cast<unsigned>(status.permissions()));
        entries[prefix + "/" + entry.path().filename().string()] = description + mode;
    }
    return entries;
}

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

Board::Board() : root_("board") {
    board_ = root_.path() / "board";
    outside_ = root_.path() / "outside";
    work_ = root_.path() / "work";
    fs::create_directory(board_);
    fs::create_directory(outside_);
    fs::create_directory(work_);
}

void Board::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(board_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << (board_ / name);
}

std::string Board::read(const std::string& name) const {
    return readWhole(board_ / name);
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
    if (error) fs::create_symlink(fs::absolute(source), board_ / name);
}

Snapshot Board::snapshot() const {
    Snapshot all = snapshotOf(board_, "board");
    all.merge(snapshotOf(outside_, "outside"));
    return all;
}

Gate::Gate() {
    if (pipe2(fds_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2: " << std::strerror(errno);
}

Gate::~Gate() {
    open();
    if (fds_[0] >= 0) close(fds_[0]);
}

void Gate::open() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
}

Process::Process(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& outFile,
                 const Gate* gate)
    : outFile_(outFile) {
    // Everything the child needs is made before the fork: between fork and
    // exec it only makes system calls.
    std::vector<std::string> strings = argv;
    std::vector<char*> args;
    for (std::string& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    const std::string dir = cwd.string();
    const std::string out = outFile.string();
    const std::string err = outFile.string() + ".err";
    const int gateFd = gate != nullptr ? gate->readEnd() : -1;
    const int gateWriteFd = gate != nullptr ? gate->writeEnd() : -1;

    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        if (gateFd >= 0) {
            // The write end, inherited too, would keep the gate shut.
            if (gateWriteFd >= 0) ::close(gateWriteFd);
            char byte;
            while (::read(gateFd, &byte, 1) < 0 && errno == EINTR) {
            }
        }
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
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid_ < 0) {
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
    if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

Outcome Process::wait(std::chrono::milliseconds deadline) {
    Outcome outcome;
    if (pid_ <= 0) return outcome;
    const auto end = Clock::now() + deadline;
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
    outcome.out = readWhole(outFile_);
    return outcome;
}

std::string programPath() {
    return RY_PROGRAM;
}

Outcome runProgram(const fs::path& dir, const std::vector<std::string>& arguments,
                   const fs::path& outFile, const std::vector<std::string>& prefix,
                   std::chrono::milliseconds deadline) {
    std::vector<std::string> argv = prefix;
    argv.push_back(programPath());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process process(argv, dir, outFile);
    return process.wait(deadline);
}

std::optional<int> reportedCode(std::string_view out) {
    const std::size_t at = out.find("Error: ");
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + 7;
    while (i < out.size() && out[i] == ' ') ++i;
    bool negative = false;
    if (i < out.size() && out[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= out.size() || out[i] < '0' || out[i] > '9') return std::nullopt;
    int value = 0;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') value = value * 10 + (out[i++] - '0');
    return negative ? -value : value;
}

std::string failureProblem(const Outcome& outcome) {
    if (outcome.timedOut) return "still running at the deadline";
    if (outcome.signalled()) return "killed by signal " + std::to_string(outcome.status - 128);
    if (outcome.status == 0) return "exit status 0";
    const std::optional<int> code = reportedCode(outcome.out);
    if (!code) return "no error report (status " + std::to_string(outcome.status) + ")";
    if (*code != outcome.status) {
        return "the report shows " + std::to_string(*code) + " but the exit status is " +
               std::to_string(outcome.status);
    }
    return "";
}

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::size_t writeLibrary(const fs::path& path, std::size_t bytes, std::uint64_t seed,
                         const std::vector<std::string>& lastQuote) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 "
        ".,;:!?'\"-()[]{}<>/=+*&%$#@~";
    constexpr std::size_t kLongestLine = 78;
    constexpr std::size_t kChunk = 1 << 20;
    Random random(seed);
    // Lines are cut from a pool of random text: fast enough for hundreds of
    // megabytes.
    std::string pool(1 << 16, ' ');
    for (char& c : pool) c = kAlphabet[random.below(kAlphabet.size())];

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    std::size_t written = 0;
    std::size_t quotes = 0;
    while (written + chunk.size() < bytes) {
        const std::uint64_t r = random.next();
        const std::size_t lines = 1 + (r & 0xff) % 6;
        for (std::size_t l = 0; l < lines; ++l) {
            const std::uint64_t q = random.next();
            const std::size_t length = 1 + (q & 0xff) % kLongestLine;
            chunk.append(pool, (q >> 8) % (pool.size() - kLongestLine), length);
            chunk += "\r\n";
        }
        chunk += "^\r\n";
        ++quotes;
        if (chunk.size() >= kChunk) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += chunk.size();
            chunk.clear();
        }
    }
    if (!lastQuote.empty()) {
        for (const std::string& line : lastQuote) chunk += line + "\r\n";
        chunk += "^\r\n";
        ++quotes;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return quotes;
}

std::string counterText(std::size_t current, std::size_t count) {
    return std::to_string(current) + "\r\n" + std::to_string(count) + "\r\n";
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
    const std::size_t threads =
        std::min<std::size_t>(count, std::max(2u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> nextIndex{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = nextIndex++; i < count; i = nextIndex++) task(i);
        });
    }
    for (std::thread& thread : pool) thread.join();
}

bool isTemporaryName(const std::string& fullName, std::string* target) {
    // A second name of a target's old content ends in ".old".
    const std::string name =
        fullName.ends_with(".old") ? fullName.substr(0, fullName.size() - 4) : fullName;
    constexpr std::size_t kSuffix = 7;  // "." and six characters
    if (name.size() < 1 + 1 + kSuffix || name[0] != '.' || name[name.size() - kSuffix] != '.') {
        return false;
    }
    if (target != nullptr) *target = name.substr(1, name.size() - 1 - kSuffix);
    return true;
}

std::vector<std::string> temporaries(const Snapshot& snapshot) {
    std::vector<std::string> found;
    for (const auto& entry : snapshot) {
        const std::string name = entry.first.substr(entry.first.find('/') + 1);
        if (name.starts_with(".")) found.push_back(entry.first);
    }
    return found;
}

}  // namespace ry::systest
