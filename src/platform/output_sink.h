#pragma once
// Where the console's bytes go: standard output, or a string in tests.

#include <string>
#include <string_view>

namespace ry {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() {}
    /// Why written bytes were lost (the system's words), empty when none were.
    virtual std::string failure() const { return {}; }
};

}  // namespace ry
