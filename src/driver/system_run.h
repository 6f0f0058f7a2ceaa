#pragma once
// The program on this system: its files, standard output and error, the
// console and the clock, around one run.

#include <functional>

#include "driver/program.h"

namespace ry {

/// Runs the program with the command line `argv[1, argc)` on this system's
/// files, console and clock and returns its exit status. `adjust`, where
/// given, may change what the run is given before it starts (the test
/// build of the program shortens the wait for the board with it).
int runOnSystem(int argc, char** argv, const std::function<void(Environment&)>& adjust = {});

}  // namespace ry
