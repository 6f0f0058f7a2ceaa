/*
 * Gathers output in memory and passes it to writeAll once 64 KiB have built up, on flush, and at
 * destruction.
 */
#include "platform/system.h"

#include <cstdlib>

namespace ry {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

StandardOutput::StandardOutput() {
    buffer_.reserve(kBufferSize);
    attach();
}

StandardOutput::~StandardOutput() {
    // Must come before detach, so the last bytes go out while standard output is still set up for
    // the run.
    StandardOutput::flush();
    detach();
}

void StandardOutput::write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) flush();
}

void StandardOutput::flush() {
    writeAll(buffer_);
    buffer_.clear();
}

bool coloursRefused() {
    const char* value = std::getenv("NO_COLOR");
    // The value itself is not read: NO_COLOR=0 refuses colours too.
    return value != nullptr && *value != '\0';
}

}  // namespace ry
