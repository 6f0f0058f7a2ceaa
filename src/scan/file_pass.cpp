#include "scan/file_pass.h"

#include <algorithm>
#include <cstring>

#include "base/quote_store.h"
#include "platform/system.h"
#include "scan/parallel_scan.h"

namespace ry {
namespace {

// How many threads a mapped pass runs on, at most. Up to 1 GiB, 8 threads
// pass over a library in memory as fast as more do, and a skip that stops
// early lost to more on a busy machine; a longer pass gains from every
// processor (a 2 GiB library counted in about two thirds of the time on 15
// threads as on 8). Each thread's stack is private memory.
constexpr std::uint64_t kLongPass = std::uint64_t{1} << 30;
constexpr unsigned kThreadsForShortPass = 8;
constexpr unsigned kMostThreads = 32;

// The threads that pass over `toPass` bytes.
unsigned threadsFor(std::uint64_t toPass, const MappedReading& how) {
    if (toPass < how.threadsFrom) return 1;
    if (how.threads > 0) return how.threads;
    return std::min(usableProcessors(), toPass >= kLongPass ? kMostThreads : kThreadsForShortPass);
}

// The first window to map, where the pass so far went over `passed` bytes
// and found `state.found` of the wanted lines in them: for a skip, about
// twice what it needs if the rest is like them.
std::uint64_t firstWindow(std::uint64_t passed, const ScanRequest& request,
                          const LineScanState& state, const MappedReading& how) {
    std::uint64_t window = how.window;
    if (request.limit != kNoLimit && state.found > 0 && state.found < request.limit) {
        const std::uint64_t each = passed / state.found + 1;
        const std::uint64_t left = request.limit - state.found;
        if (left < window / each / 2)
            window = std::max<std::uint64_t>(2 * left * each, how.leastSkipWindow);
    }
    return std::min<std::uint64_t>(window, how.window);
}

// The head of the file copied from its mapped start: under the guard, kept
// outside it, so that nothing that owns memory can be cut short by a page
// that cannot be read.
void copyHead(MappedInput& mapped, const char* bytes, std::size_t length, std::string& head) {
    char first[ReadBuffer::kHeadLength] = {};
    const std::size_t count = std::min(length, sizeof first);
    guarded(mapped, bytes, count, [&] { std::memcpy(first, bytes, count); });
    head.assign(first, count);
}

// Passes over the rest of the file from the end of `buffer`, mapped, a window
// at a time; the file's reads then go on from where the pass stopped, with
// `buffer` empty. Passes over nothing (BlockDone) where the file cannot be
// mapped or is shorter than `how.mapFrom`.
ScanStop passMapped(InputFile& file, ReadBuffer& buffer, std::uint64_t passed,
                    const ScanRequest& request, LineScanState& state, const MappedReading& how) {
    std::unique_ptr<MappedInput> mapped = file.map();
    const std::uint64_t from = buffer.offset;
    if (!mapped || mapped->size() < how.mapFrom || mapped->size() <= from) {
        return ScanStop::BlockDone;
    }
    const std::uint64_t size = mapped->size();
    std::uint64_t window = firstWindow(passed, request, state, how);
    bool inMemory = true;
    ScanStop stop = ScanStop::BlockDone;
    std::uint64_t at = from;
    while (stop == ScanStop::BlockDone && at < size) {
        const auto length = static_cast<std::size_t>(std::min(window, size - at));
        const char* bytes = mapped->window(at, length);
        if (!bytes) break;
        // A file that would come from the disk is passed over on one thread,
        // from the front: the system reads ahead of a pass in order, where
        // threads spread over the window would make it seek. (Mapped, no
        // byte is copied.)
        if (at == from) inMemory = mapped->windowInMemory();
        if (at == 0 && buffer.head.empty()) copyHead(*mapped, bytes, length, buffer.head);
        // What is left of the file, or for a skip, what it may need of it.
        const std::uint64_t toPass =
            request.limit == kNoLimit ? size - at : std::min(size - at, window);
        const PieceSplit split{how.piece, inMemory ? threadsFor(toPass, how) : 1};
        const ScanResult step = scanLinesInPieces(*mapped, bytes, length, request, state, split);
        stop = step.stop;
        at += step.consumed;
        window = std::min<std::uint64_t>(2 * window, how.window);
    }
    if (at != from) {
        mapped->resumeAt(at);
        buffer.offset = at;
        buffer.position = buffer.length = 0;
    }
    return stop;
}

// The bytes of `buffer` not used yet, passed over; returns how the scan stopped.
ScanStop passBuffered(ReadBuffer& buffer, const ScanRequest& request, LineScanState& state) {
    const ScanResult step = scanLines(buffer.bytes.get() + buffer.position,
                                      buffer.length - buffer.position, request, state);
    buffer.position += step.consumed;
    return step.stop;
}

}  // namespace

bool refill(InputFile& file, ReadBuffer& buffer) {
    if (buffer.ended) return false;
    buffer.length = file.read(buffer.bytes.get(), ReadBuffer::kSize);
    if (buffer.head.size() < ReadBuffer::kHeadLength) {
        buffer.head.append(buffer.bytes.get(),
                           std::min(buffer.length, ReadBuffer::kHeadLength - buffer.head.size()));
    }
    buffer.position = 0;
    buffer.offset += buffer.length;
    if (buffer.length == 0) buffer.ended = true;
    return buffer.length > 0;
}

ScanStop passFile(InputFile& file, ReadBuffer& buffer, const ScanRequest& request,
                  LineScanState& state, const MappedReading& how) {
    ScanStop stop = ScanStop::BlockDone;
    std::uint64_t passed = buffer.length - buffer.position;
    if (buffer.position < buffer.length) stop = passBuffered(buffer, request, state);
    // A skip first reads a block, if it has seen none: the wanted lines in
    // it tell how much of the rest to map.
    if (stop == ScanStop::BlockDone && request.limit != kNoLimit && passed == 0 &&
        refill(file, buffer)) {
        passed = buffer.length;
        stop = passBuffered(buffer, request, state);
    }
    if (stop == ScanStop::BlockDone && !buffer.ended) {
        stop = passMapped(file, buffer, passed, request, state, how);
    }
    while (stop == ScanStop::BlockDone &&
           (buffer.position < buffer.length || refill(file, buffer))) {
        stop = passBuffered(buffer, request, state);
    }
    if (stop == ScanStop::EndMark) buffer.ended = true;
    if (stop != ScanStop::Limit) {
        endLines(state, request.watch);  // the last line, ended by the end of the data
    } else if (state.pendingLineFeed && (buffer.position < buffer.length || refill(file, buffer)) &&
               buffer.bytes[buffer.position] == 10) {
        ++buffer.position;  // the CR that ended the last line takes a LF after it along
    }
    return stop;
}

}  // namespace ry
