// What the file layers decide about the files they open, fed the system's
// answers by the test.

#include "platform/file_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ry {
namespace {

using std::chrono::milliseconds;

// A board lock whose tries answer from a script (the last answer repeats),
// and whose clock moves only by the pauses taken.
struct ScriptedLock {
    // Must hold at least one answer: with an empty list, size() - 1 wraps round and tryLock()
    // would index past the end.
    std::vector<LockTry> answers;
    std::size_t tries = 0;
    milliseconds now{0};
    std::vector<long long> pauses;

    // The index stops at the last entry, so a script of just Busy stands for a lock that stays
    // held however often it is tried. The counter itself goes on rising past the end of the
    // script.
    LockTry tryLock() { return answers[std::min(tries++, answers.size() - 1)]; }
    milliseconds elapsed() const { return now; }
    // Nothing sleeps here. The pause is recorded and added to the clock that elapsed() reports, so
    // a wait of 1000 ms runs out at once and gives the same pauses on every run.
    void pause(milliseconds ms) {
        pauses.push_back(ms.count());
        now += ms;
    }
};

TEST(FileChecks, TheLockIsTriedAgainAfterGrowingPausesUntilItIsTakenOrTheWaitIsOver) {
    using T = LockTry;
    const struct {
        std::vector<LockTry> answers;
        long long wait;
        // When true, a RunError is expected and the lock column is not compared, so those rows
        // leave it as {}.
        bool held;  // the wait ends in a failure
        FileSystem::Lock lock;
        // Pauses double from 1 ms, and the last one is not shortened to the time left. For a wait
        // of 30 they add up to 1+2+4+8+16 = 31, and the next Busy ends the wait. For 100, three
        // pauses of 20 after those 31 make 91, still short, so a fourth brings the clock to 111.
        std::vector<long long> pauses;
    } cases[] = {
        {{T::Taken}, 1000, false, FileSystem::Lock::Taken, {}},
        {{T::NoLocks}, 1000, false, FileSystem::Lock::None, {}},
        {{T::Busy, T::Busy, T::Taken}, 1000, false, FileSystem::Lock::Taken, {1, 2}},
        {{T::Busy, T::NoLocks}, 1000, false, FileSystem::Lock::None, {1}},
        {{T::Busy}, 0, true, {}, {}},
        {{T::Busy}, 30, true, {}, {1, 2, 4, 8, 16}},
        // The pauses grow to 20 ms and stay there.
        {{T::Busy}, 100, true, {}, {1, 2, 4, 8, 16, 20, 20, 20, 20}},
    };
    for (const auto& k : cases) {
        // Declared outside the try block so that the pauses can be compared after a failure as
        // well as after a lock.
        ScriptedLock attempts;
        attempts.answers = k.answers;
        try {
            const FileSystem::Lock lock =
                waitForLock(attempts, milliseconds(k.wait), "/srv/bbs", "cannot lock");
            // Reached only when waitForLock returns. Together with the opposite check in the
            // handler, a missing failure and an unexpected one both show.
            EXPECT_FALSE(k.held) << k.wait;
            EXPECT_EQ(lock, k.lock) << k.wait;
        } catch (const RunError& error) {
            EXPECT_TRUE(k.held) << k.wait;
            EXPECT_EQ(error.code(), code::kDeviceUnavailable);
            // The error names the path handed to waitForLock.
            EXPECT_EQ(error.file(), "/srv/bbs");
        }
        EXPECT_EQ(attempts.pauses, k.pauses) << k.wait;
    }
}

TEST(FileChecks, ASmallFileIsReadWholeAndALargerOneOnlyMeasured) {
    const struct {
        std::size_t length, limit, chunk;  // chunk: the most one read gives
        // For a file that is kept this stays at the 0 set before the call. For one over the limit
        // it is the count of bytes read when reading stopped, which may be less than the file's
        // length: in steps of 7 with a limit of 100, 14 reads give 98 and the 15th gives 105.
        std::size_t size;                  // the size then told
        bool kept;
    } cases[] = {
        {0, 100, 4096, 0, true},
        {99, 100, 7, 0, true},
        {100, 100, 7, 0, true},
        {101, 100, 7, 101, false},
        {101, 100, 4096, 101, false},
        // Reading stops once past the limit: a huge file is not read through.
        {1 << 20, 100, 4096, 4096, false},
        {1 << 20, 100, 7, 105, false},
    };
    for (const auto& k : cases) {
        std::string file(k.length, '\0');
        // Repeating letters instead of one fill byte, so that a chunk lost, doubled or put in the
        // wrong place changes the comparison.
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 26);
        std::size_t at = 0;
        FileSystem::FileContent content;
        content.facts.size = 0;
        readUpTo(content, k.limit, [&](char* buffer, std::size_t capacity) {
            // A read gives the least of the buffer's room, the chunk and what is left. At the end
            // of the file that is 0, which tells readUpTo there is no more.
            const std::size_t n = std::min({capacity, k.chunk, file.size() - at});
            file.copy(buffer, n, at);
            at += n;
            return n;
        });
        // Over the limit the bytes must be empty: the part already read is not handed on.
        EXPECT_EQ(content.bytes, k.kept ? file : std::string()) << k.length << " " << k.chunk;
        EXPECT_EQ(content.facts.size, k.size) << k.length << " " << k.chunk;
    }
}

TEST(FileChecks, OnlyARegularFileOfTheRunsUserWithinTheLimitIsRead) {
    using Facts = FileSystem::FileFacts;
    using Kind = Facts::Kind;
    // The limit is inclusive: with 100 passed below, a size of 100 is read and 101 is not.
    const struct {
        Facts facts;
        bool read;
    } cases[] = {
        {{Kind::Regular, true, false, 100}, true},
        {{Kind::Regular, true, true, 100}, true},  // judged by the caller from its facts
        {{Kind::Regular, true, false, 101}, false},
        {{Kind::Regular, false, false, 10}, false},
        {{Kind::Link, true, false, 10}, false},
        {{Kind::Directory, true, false, 10}, false},
        {{Kind::Other, true, false, 0}, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(contentWanted(k.facts, 100), k.read)
            << static_cast<int>(k.facts.kind) << " " << k.facts.size;
    }
}

// A system that writes what it likes of each call: some, nothing, or
// nothing yet (interrupted).
TEST(FileChecks, EveryByteIsWrittenThroughShortAndInterruptedWritesUntilTheDiskTakesNone) {
    const struct {
        // An interrupted call is tried again and does not count as a failure, while 0 ends the
        // writing with false. In {4, 0} the four bytes already taken stay taken.
        std::vector<long> answers;  // per call: bytes taken, -1 interrupted, 0 full
        bool written;
        std::string taken;
    } cases[] = {
        {{10}, true, "0123456789"},
        {{3, 3, 3, 1}, true, "0123456789"},
        {{-1, -1, 4, -1, 6}, true, "0123456789"},
        {{4, 0}, false, "0123"},
        {{0}, false, ""},
    };
    const std::string bytes = "0123456789";
    for (const auto& k : cases) {
        std::string taken;
        std::size_t call = 0;
        const bool written =
            writeAll(bytes.data(), bytes.size(), [&](const char* from, std::size_t left) {
                // at() throws if writeAll calls more often than the script foresees, for example
                // after the disk has taken nothing.
                const long answer = k.answers.at(call++);
                // An empty optional means interrupted, which differs from an optional holding 0.
                if (answer < 0) return std::optional<std::size_t>();
                const auto n = std::min(left, std::size_t(answer));
                taken.append(from, n);
                return std::optional<std::size_t>(n);
            });
        EXPECT_EQ(written, k.written) << k.answers.size();
        EXPECT_EQ(taken, k.taken) << k.answers.size();
        // Each scripted answer must have been used, so stopping early fails too.
        EXPECT_EQ(call, k.answers.size());
    }
}

TEST(FileChecks, AnOutputThatIsAnotherNameOfAnInputIsFound) {
    const std::vector<OpenedInput> inputs = {{"RY-QUOTE.LIB", {1, 10, 500, 7, 0}},
                                             {"RY-QUOTE.CFG", {1, 11, 6, 7, 0}}};
    const struct {
        std::string found;
        // Both numbers must match an input's stamp: index 10 on device 2 is a different file from
        // index 10 on device 1.
        std::uint64_t device, index;
        std::string input;
    } cases[] = {
        {"QUOTE.ASC", 1, 10, "RY-QUOTE.LIB"},
        {"QUOTE.ANS", 1, 11, "RY-QUOTE.CFG"},
        {"QUOTE.ASC", 2, 10, ""},
        {"QUOTE.ASC", 1, 12, ""},
        // The counter file is read and written under its own name.
        {"RY-QUOTE.CFG", 1, 11, ""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(inputAt(inputs, k.found, k.device, k.index), k.input) << k.found << k.index;
    }
}

TEST(FileChecks, AnInputChangedReplacedOrGoneIsTheFirstSoFound) {
    const FileStamp library{1, 10, 500, 1700000000, 250};
    const FileStamp counter{1, 11, 6, 1700000000, 0};
    const std::vector<OpenedInput> inputs = {{"RY-QUOTE.LIB", library}, {"RY-QUOTE.CFG", counter}};
    // The stamp is taken by value, so each row alters its own copy and differs from the opened
    // input in a single field.
    const auto with = [](FileStamp stamp, auto change) {
        change(stamp);
        return std::optional<FileStamp>(stamp);
    };
    const struct {
        std::optional<FileStamp> library, counter;
        std::string changed;
    } cases[] = {
        {library, counter, ""},
        {with(library, [](FileStamp& s) { s.size = 501; }), counter, "RY-QUOTE.LIB"},
        {with(library, [](FileStamp& s) { s.modified += 1; }), counter, "RY-QUOTE.LIB"},
        {with(library, [](FileStamp& s) { s.modifiedFraction += 1; }), counter, "RY-QUOTE.LIB"},
        {with(library, [](FileStamp& s) { s.index = 12; }), counter, "RY-QUOTE.LIB"},
        {std::nullopt, counter, "RY-QUOTE.LIB"},
        {library, with(counter, [](FileStamp& s) { s.device = 2; }), "RY-QUOTE.CFG"},
        {std::nullopt, std::nullopt, "RY-QUOTE.LIB"},
    };
    for (const auto& k : cases) {
        // An empty optional stands for a file that is gone. When both are gone, the first in the
        // order of inputs is reported.
        const std::map<std::string, std::optional<FileStamp>> now = {{"RY-QUOTE.LIB", k.library},
                                                                     {"RY-QUOTE.CFG", k.counter}};
        EXPECT_EQ(firstChangedInput(inputs, [&](const std::string& name) { return now.at(name); }),
                  k.changed);
    }
}


// An access list as the system stores it: version 2, then the entries.
struct AccessEntry {
    // Stored as 2 + 2 + 4 = 8 bytes, after a version of 4 bytes.
    std::uint16_t tag, permissions;
    std::uint32_t id;
};
std::string accessList(const std::vector<AccessEntry>& entries, std::uint32_t version = 2) {
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        // Lowest byte first, whatever the machine's own order: id 1001 (0x3E9) becomes E9 03 00
        // 00.
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(version, 4);
    for (const AccessEntry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return bytes;
}

TEST(FileChecks, WhoBesidesTheOwnerMayWriteIsReadFromTheBitsOrTheAccessList) {
    using K = OtherWriter::Kind;
    // Tags: owner 1, user 2, owning group 4, group 8, mask 0x10, others 0x20.
    const AccessEntry owner{1, 7, 0}, group{4, 5, 0}, others{0x20, 5, 0};
    const struct {
        const char* name;
        std::uint32_t owner, group, mode;
        // No value means there is no list and the mode bits decide. An empty string is a list that
        // cannot be read, as is one cut to 11 bytes, one short of the version and first entry (4 +
        // 8).
        std::optional<std::string> list;
        // The id names the user or group found, and is 0 for the other kinds. Root and the owner
        // do not count as other writers, and writing by every user is reported ahead of a single
        // user's entry.
        OtherWriter writer;
    } cases[] = {
        {"bits: the owner alone", 1000, 1000, 0755, std::nullopt, {}},
        {"bits: every user", 1000, 1000, 0757, std::nullopt, {K::EveryUser, 0}},
        {"bits: its group", 0, 50, 0775, std::nullopt, {K::OwningGroup, 50}},
        {"bits: root's group", 0, 0, 0775, std::nullopt, {}},
        {"a list of the bits alone", 0, 0, 0755, accessList({owner, group, others}), {}},
        // The group bits show the mask: the entries decide.
        {"a user's entry", 0, 0, 0775, accessList({owner, {2, 7, 1001}, group, {0x10, 7, 0}, others}),
         {K::User, 1001}},
        {"a group's entry", 0, 0, 0775, accessList({owner, group, {8, 6, 1002}, {0x10, 7, 0}, others}),
         {K::Group, 1002}},
        {"the owning group's entry", 1000, 1000, 0775,
         accessList({owner, {4, 7, 0}, {2, 5, 1001}, {0x10, 7, 0}, others}), {K::OwningGroup, 1000}},
        {"every user, after a user", 0, 0, 0777,
         accessList({owner, {2, 7, 1001}, group, {0x10, 7, 0}, {0x20, 7, 0}}), {K::EveryUser, 0}},
        // What grants no writing to another is no writer.
        {"a reading entry", 0, 0, 0755, accessList({owner, {2, 5, 1001}, group, {0x10, 5, 0}, others}),
         {}},
        {"a masked entry", 0, 0, 0755, accessList({owner, {2, 7, 1001}, {8, 7, 1002}, group,
                                                   {0x10, 5, 0}, others}),
         {}},
        {"the owner's own entry", 1000, 1000, 0755,
         accessList({owner, {2, 7, 1000}, group, {0x10, 7, 0}, others}), {}},
        {"root's entries", 1000, 1000, 0755,
         accessList({owner, {2, 7, 0}, group, {8, 7, 0}, {0x10, 7, 0}, others}), {}},
        // The bits would say "its group"; without a mask the list does not.
        {"no mask", 0, 0, 0775, accessList({owner, {4, 5, 0}, others}), {}},
        {"an unknown version", 0, 0, 0755, accessList({owner, group, others}, 3),
         {K::Unreadable, 0}},
        {"a cut entry", 0, 0, 0755, accessList({owner, group, others}).substr(0, 11),
         {K::Unreadable, 0}},
        {"nothing at all", 0, 0, 0755, std::string(), {K::Unreadable, 0}},
    };
    for (const auto& c : cases) {
        const OtherWriter writer = otherWriter(c.owner, c.group, c.mode, c.list);
        EXPECT_EQ(static_cast<int>(writer.kind), static_cast<int>(c.writer.kind)) << c.name;
        EXPECT_EQ(writer.id, c.writer.id) << c.name;
    }
}

}  // namespace
}  // namespace ry
