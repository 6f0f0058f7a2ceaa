// The test build of the program: the installed one with what the test
// stages and the benchmarks set through the environment (support/test_hooks.h).

#include <cstdlib>

#include "driver/system_run.h"
#include "support/test_hooks.h"

int main(int argc, char** argv) {
    if (!ry::test::forceScannerNamed(std::getenv("RY_FG20_SCANNER"))) return 64;
    return ry::runOnSystem(argc, argv, [](ry::Environment& environment) {
        environment.lockWait = ry::test::lockWaitFor(std::getenv("RY_FG20_TEST_LOCK_WAIT_MS"));
        environment.afterSwap = ry::test::testSwapHook(std::getenv("RY_FG20_TEST_DIE_AFTER_SWAP"));
    });
}
