/*
 * Helpers for judging failed runs, generating quote libraries, recognising temporaries and
 * spreading cases over threads. failureProblem compares the exit status with the code that
 * reportedCode finds in the output. writeLibrary draws its random content from one seeded Random,
 * so the same arguments give the same bytes, and longQuoteLibrary keeps one such file for the
 * whole process.
 */
#include "system/system_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace ry::systest {

// Only the first "Error: " counts: if no number follows it, the result is nullopt even when a
// later one has a number. "Error: -12" gives -12.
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

// The order of the checks decides the message: a run past its deadline is not judged by its
// status, and a signal is told before a report is looked for. A signalled status is 128 plus the
// signal, so 137 is told as signal 9.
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

// The state only moves on by an odd constant, wrapping at 64 bits, so it takes every value before
// one repeats; the mixing works on a copy and never feeds back.
std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const LibraryFile& longQuoteLibrary() {
    // Declared before `made` and static like it, so the directory outlasts the call and the path
    // stays valid for later tests.
    static TempDir dir("long-quote-library");
    static const LibraryFile made = [] {
        std::vector<std::string> longQuote;
        // 4000 lines of 75 to 78 characters, about 319,000 bytes with their CR LF, all in one
        // quote.
        for (int i = 0; i < 4000; ++i) {
            longQuote.push_back("Line " + std::to_string(i) + " of the long quote " +
                                std::string(50, static_cast<char>('a' + i % 26)));
        }
        LibraryFile lib;
        lib.path = dir.path() / "library";
        lib.quotes = writeLibrary(lib.path, 600 * 1024, 7, longQuote);
        return lib;
    }();
    return made;
}

void readThrough(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The last, short block sets the stream's fail state, so gcount keeps the loop going for it;
    // the next read gets nothing and ends it. A file that cannot be opened ends it at once,
    // without a report.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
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
    // The spare 1024 bytes hold the quote that crosses the limit: at most 6 * 80 + 3 = 483 bytes.
    chunk.reserve(kChunk + 1024);
    std::size_t written = 0;
    std::size_t quotes = 0;
    // Counts both what is written and what still waits in chunk. The file passes `bytes` by less
    // than one quote, before lastQuote is added.
    while (written + chunk.size() < bytes) {
        const std::uint64_t r = random.next();
        const std::size_t lines = 1 + (r & 0xff) % 6;
        for (std::size_t l = 0; l < lines; ++l) {
            const std::uint64_t q = random.next();
            // The low byte sets the length, the bits above it the place in the pool. A low byte of
            // 200 gives 1 + 200 % 78 = 45 characters.
            const std::size_t length = 1 + (q & 0xff) % kLongestLine;
            // The modulus keeps 78 characters free after the start, so a line is never cut short
            // by the end of the pool.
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
    // Comes on top of `bytes`. Its lines are given without CR LF, which is added here.
    if (!lastQuote.empty()) {
        for (const std::string& line : lastQuote) chunk += line + "\r\n";
        chunk += "^\r\n";
        ++quotes;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // A stream keeps its error state, so this one check also catches a failed open or an earlier
    // failed write.
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return quotes;
}

std::string counterText(std::size_t current, std::size_t count) {
    return std::to_string(current) + "\r\n" + std::to_string(count) + "\r\n";
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
    // hardware_concurrency may return 0, hence the floor of two; yet there are never more threads
    // than tasks, and a count of 0 starts none.
    const std::size_t threads =
        std::min<std::size_t>(count, std::max(2u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> nextIndex{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread, in no fixed order of
            // completion. task runs on several threads at once and must not let an exception out,
            // which would end the process.
            for (std::size_t i = nextIndex++; i < count; i = nextIndex++) task(i);
        });
    }
    for (std::thread& thread : pool) thread.join();
}

bool isTemporaryName(const std::string& fullName, std::string* target) {
    // A second name of a target's old content ends in ".old".
    const std::string name =
        fullName.ends_with(".old") ? fullName.substr(0, fullName.size() - 4) : fullName;
    constexpr std::string_view kTag = ".ry-fg20.";
    constexpr std::size_t kSuffix = kTag.size() + 6;  // the tag and six characters
    // The shortest name is 17 characters: a dot, one character of target and the 15 of the suffix.
    // Testing the length first keeps the subtraction from wrapping. The six last characters may be
    // anything.
    if (name.size() < 1 + 1 + kSuffix || name[0] != '.' ||
        name.substr(name.size() - kSuffix, kTag.size()) != kTag) {
        return false;
    }
    // ".QUOTE.ASC.ry-fg20.abc123" has 25 characters; 25 - 1 - 15 leaves the 9 of "QUOTE.ASC". When
    // the result is false, target is left untouched.
    if (target != nullptr) *target = name.substr(1, name.size() - 1 - kSuffix);
    return true;
}

std::vector<std::string> temporaries(const Snapshot& snapshot) {
    std::vector<std::string> found;
    for (const auto& entry : snapshot) {
        // Drops the part up to the first slash, such as "board/"; a key without a slash is taken
        // whole, as npos + 1 is 0. Any name with a leading dot then counts, the commit record
        // included.
        const std::string name = entry.first.substr(entry.first.find('/') + 1);
        if (name.starts_with(".")) found.push_back(entry.first);
    }
    return found;
}

}  // namespace ry::systest
