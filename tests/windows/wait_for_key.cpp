// Waits for a key as the program does after a failed error report, which no
// run of the program can bring about; exits with 7 once it has one.
#include "platform/system.h"

int main() {
    ry::waitForKey();
    return 7;
}
