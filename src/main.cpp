/*
 * Hands the command line over with no adjustment of the environment.
 */
#include "driver/system_run.h"

int main(int argc, char** argv) {
    return ry::runOnSystem(argc, argv);
}
