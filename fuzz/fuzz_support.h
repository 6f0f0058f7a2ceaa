#pragma once
// What the fuzz targets share: the leading bytes of an input taken as the
// settings of a run, and a stop with a readable message when a property of
// the program does not hold (libFuzzer then keeps the input as a crash).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ry::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    /// The next byte, or 0 once the input is used up.
    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    /// The next `n` bytes as a little-endian number, 0 bytes past the end.
    std::uint64_t number(int n) {
        std::uint64_t value = 0;
        for (int i = 0; i < n; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }
    /// The bytes up to the next `separator` (all that is left without
    /// one); the separator itself is passed over.
    std::string_view field(std::string_view separator) {
        const std::size_t end = bytes_.find(separator);
        const std::string_view taken = bytes_.substr(0, end);
        bytes_.remove_prefix(end == std::string_view::npos ? bytes_.size()
                                                           : end + separator.size());
        return taken;
    }
    std::string_view rest() const { return bytes_; }

private:
    std::string_view bytes_;
};

/// `bytes` with everything but printable ASCII as \xNN, cut to `limit`.
inline std::string shown(std::string_view bytes, std::size_t limit = 200) {
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 32 && b < 127 && b != '"' && b != '\\') {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            text += hex;
        }
    }
    if (bytes.size() > limit) text += "...(" + std::to_string(bytes.size()) + " bytes)";
    return text + "\"";
}

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "\n*** property failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace ry::fuzz
