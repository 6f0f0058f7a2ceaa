#pragma once
// What the system tests add to the shared boards and runs (support/scratch.h):
// the error report's code, generated quote libraries, the program's
// temporaries, and a pool that runs many cases in parallel.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace ry::systest {

namespace fs = std::filesystem;

using test::Board;
using test::differences;
using test::Gate;
using test::kAnsiFile;
using test::kCounterFile;
using test::kLibraryFile;
using test::kPlainFile;
using test::kRunDeadline;
using test::kThreeQuotes;
using test::Outcome;
using test::Process;
using test::programCommand;
using test::programPath;
using test::readFile;
using test::runProgram;
using test::Snapshot;
using test::snapshotOf;
using test::TempDir;
/// The hidden file that exists only while a run puts its files in place.
inline const std::string kCommitRecord = ".ry-fg20-commit";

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

/// Reads the file `path` through, so that it is in the page cache, lately
/// used, when a run that must find it there starts: a machine that reclaims
/// memory on its own may have taken the pages of a file written a while ago.
void readThrough(const fs::path& path);

/// A library of about 600 KB, read in several blocks, whose last quote is
/// long enough that each bulletin of it, and the console, takes more than
/// one block; made once, for every test that only reads it.
struct LibraryFile {
    fs::path path;
    std::size_t quotes = 0;
};
const LibraryFile& longQuoteLibrary();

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
/// target: "." + target + ".ry-fg20." + six characters; `target` receives
/// the target's name.
bool isTemporaryName(const std::string& name, std::string* target = nullptr);

/// The entries of `snapshot` that are temporaries.
std::vector<std::string> temporaries(const Snapshot& snapshot);

}  // namespace ry::systest
