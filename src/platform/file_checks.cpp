/*
 * Holds the untemplated decisions about opened files: which input a device and index belong to,
 * whether content is read, and how long to pause between lock tries.
 */
#include "platform/file_checks.h"

#include <algorithm>

namespace ry {

std::string inputAt(const std::vector<OpenedInput>& inputs, const std::string& found,
                    std::uint64_t device, std::uint64_t index) {
    for (const OpenedInput& input : inputs) {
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

// Starting from 1 ms, the pauses run 2, 4, 8, 16, 20 and then stay at 20.
std::chrono::milliseconds nextLockPause(std::chrono::milliseconds pause) {
    return std::min(pause * 2, std::chrono::milliseconds(20));
}

}  // namespace ry
