/*
 * Judges files from facts the caller has already gathered, without asking the system for anything.
 * The main work is finding who besides the owner may write a file: the permission bits decide
 * where there is no access list, otherwise the list's raw bytes are checked and decoded entry by
 * entry. The rest compares file identities, picks the files worth reading and paces the tries for
 * a lock.
 */
#include "platform/file_checks.h"

#include <algorithm>
#include <string_view>

namespace ry {
namespace {

// An access list's entries, as the system tags them.
enum AccessTag : std::uint16_t {
    kOwnerEntry = 0x01,
    kUserEntry = 0x02,
    kGroupOwnerEntry = 0x04,
    kGroupEntry = 0x08,
    kMaskEntry = 0x10,
    kOtherEntry = 0x20,
};
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::uint32_t kWriteBit = 02;
constexpr std::size_t kEntrySize = 8;

// A little-endian number of `size` bytes at `at`, whatever the host's order.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    // Runs from the last byte down, so bytes 02 00 give 2. The cast keeps a byte above 0x7F from
    // being sign-extended over the higher bits.
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

OtherWriter writerByBits(std::uint32_t group, std::uint32_t mode) {
    // The widest answer is tested first: mode 0666 gives EveryUser, while 0664 with group 100
    // gives OwningGroup 100 and with group 0 gives None.
    if ((mode & (kWriteBit << 0)) != 0) return {OtherWriter::Kind::EveryUser, 0};
    if ((mode & (kWriteBit << 3)) != 0 && group != 0) return {OtherWriter::Kind::OwningGroup, group};
    return {};
}

}  // namespace

OtherWriter otherWriter(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                        const std::optional<std::string>& accessList) {
    if (!accessList) return writerByBits(group, mode);
    const std::string_view list = *accessList;
    // A header of 4 bytes and whole entries of 8: three entries make 28 bytes. Checking this here
    // keeps the reads in both loops below within the list.
    if (list.size() < 4 || (list.size() - 4) % kEntrySize != 0 ||
        littleEndian(list, 0, 4) != kAccessListVersion) {
        return {OtherWriter::Kind::Unreadable, 0};
    }
    // Without a mask entry nothing is masked (a list of the three bits' entries).
    std::uint32_t mask = 07;
    // A pass of its own, so that the mask is known before any entry is judged, wherever in the
    // list it stands.
    for (std::size_t at = 4; at < list.size(); at += kEntrySize) {
        if (littleEndian(list, at, 2) == kMaskEntry) mask = littleEndian(list, at + 2, 2);
    }
    // Every user is named first: it is the widest.
    OtherWriter found;
    for (std::size_t at = 4; at < list.size(); at += kEntrySize) {
        const std::uint32_t tag = littleEndian(list, at, 2);
        const std::uint32_t granted = littleEndian(list, at + 2, 2);
        const std::uint32_t id = littleEndian(list, at + 4, 4);
        // The entry for all others is not limited by the mask. A named user granted 6 under mask 4
        // keeps no write bit and is passed over.
        if ((granted & (tag == kOtherEntry ? 07 : mask) & kWriteBit) == 0) continue;
        if (tag == kOtherEntry) return {OtherWriter::Kind::EveryUser, 0};
        // The first writer found is kept, but the loop goes on because a later entry may still
        // open the file to every user.
        if (found.kind != OtherWriter::Kind::None) continue;
        if (tag == kUserEntry && id != owner && id != 0) {
            found = {OtherWriter::Kind::User, id};
        } else if (tag == kGroupOwnerEntry && group != 0) {
            found = {OtherWriter::Kind::OwningGroup, group};
        } else if (tag == kGroupEntry && id != 0) {
            found = {OtherWriter::Kind::Group, id};
        }
    }
    return found;
}

std::string inputAt(const std::vector<OpenedInput>& inputs, const std::string& found,
                    std::uint64_t device, std::uint64_t index) {
    for (const OpenedInput& input : inputs) {
        // Only device and index identify the file; size and times play no part.
        if (input.name != found && input.stamp.device == device && input.stamp.index == index) {
            return input.name;
        }
    }
    return "";
}

bool contentWanted(const FileSystem::FileFacts& facts, std::size_t limit) {
    return facts.kind == FileSystem::FileFacts::Kind::Regular && facts.size <= limit &&
           facts.ownedByRun;
}

std::chrono::milliseconds nextLockPause(std::chrono::milliseconds pause) {
    // Starting from 1 ms the pauses run 2, 4, 8, 16 and then stay at 20.
    return std::min(pause * 2, std::chrono::milliseconds(20));
}

}  // namespace ry
