#pragma once
// Mapping an open regular file on a POSIX system (the file layer's part).

#include <memory>

#include "platform/files.h"

namespace ry {

/// The regular file open as `fd` mapped for reading; nullptr where it
/// cannot be. `fd` stays the caller's and outlives the mapping.
std::unique_ptr<MappedInput> mapPosixFile(int fd);

}  // namespace ry
