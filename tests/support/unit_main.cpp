// The unit tests' main: GoogleTest's, with the variant of the line scanner
// that RY_FG20_SCANNER names running wherever a test does not pick one
// (the Debug stage runs the suite once with each).

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_hooks.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!ry::test::forceScannerNamed(std::getenv("RY_FG20_SCANNER"))) return 64;
    return RUN_ALL_TESTS();
}
