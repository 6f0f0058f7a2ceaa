#pragma once
// What the test builds read from their environment, which the installed
// program never does: the variant of the line scanner to run
// (RY_FG20_SCANNER, for the unit tests and the test build of the program),
// a shorter wait for the board (RY_FG20_TEST_LOCK_WAIT_MS) and a run that
// ends as if killed after some replacements of board files
// (RY_FG20_TEST_DIE_AFTER_SWAP), both for the test build of the program.

#include <chrono>
#include <cstddef>
#include <functional>

namespace ry::test {

/// The wait for the board that `text` (nullptr when unset) asks for in
/// milliseconds; anything but a count of them leaves the usual 60 s.
std::chrono::milliseconds lockWaitFor(const char* text);

/// The hook that ends the program at once, with status 137 and without any
/// clean-up, as if killed, after the `text`-th replacement (nullptr when
/// unset); the tests of a system without strace kill a run between two
/// replacements with it. Empty unless `text` is a count above 0.
std::function<void(std::size_t)> testSwapHook(const char* text);

/// Makes the variant of the line scanner named `name` (nullptr when unset:
/// none) the one that runs. False, after a message on standard error, when
/// no variant of that name runs on this processor: a run that asked for
/// one must not test another.
bool forceScannerNamed(const char* name);

}  // namespace ry::test
