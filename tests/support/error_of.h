#pragma once
// The error code a call raises: what most error tests compare.

#include <functional>

#include "base/run_error.h"

namespace ry::test {

/// The code of the RunError that `f` throws, 0 when it throws none.
inline int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace ry::test
