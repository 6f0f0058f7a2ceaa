// Prints one line: whether standard output is a console, the console's output
// mode and its output code page, so that a run before and after the program
// shows what it left behind.
#include <windows.h>

#include <cstdio>

int main() {
    DWORD mode = 0;
    const BOOL console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "console=%d mode=%lu cp=%u\r\n", console ? 1 : 0,
                                static_cast<unsigned long>(mode), GetConsoleOutputCP());
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
    return 0;
}
