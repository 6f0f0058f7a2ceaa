// Appends to the file FILE what the console on standard output is like:
// whether it is one, its output mode, its output code page and its colours,
// in one line, so that a run before and after the program shows what it
// left behind. With "screen" after FILE, also the window's rows as UTF-8
// text ("row N: ...") and their cells' attributes in hex ("attr N: ...").
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* out = std::fopen(argv[1], "ab");
    if (out == nullptr) return 2;
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const BOOL isConsole = GetConsoleMode(console, &mode);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(console, &info);
    std::fprintf(out, "console=%d mode=%lu cp=%u colours=%02x\n", isConsole ? 1 : 0,
                 static_cast<unsigned long>(mode), GetConsoleOutputCP(),
                 static_cast<unsigned>(info.wAttributes & 0xFF));
    if (argc > 2 && std::strcmp(argv[2], "screen") == 0) {
        const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
        for (SHORT r = info.srWindow.Top; r <= info.srWindow.Bottom && width > 0; ++r) {
            wchar_t glyphs[512];
            WORD attributes[512];
            DWORD n = 0, m = 0;
            const COORD from = {info.srWindow.Left, r};
            ReadConsoleOutputCharacterW(console, glyphs, static_cast<DWORD>(width), from, &n);
            ReadConsoleOutputAttribute(console, attributes, static_cast<DWORD>(width), from, &m);
            char text[2048];
            const int k = WideCharToMultiByte(CP_UTF8, 0, glyphs, static_cast<int>(n), text,
                                              sizeof text, nullptr, nullptr);
            const int row = r - info.srWindow.Top + 1;
            std::fprintf(out, "row %d: %.*s\n", row, k, text);
            std::fprintf(out, "attr %d:", row);
            for (DWORD i = 0; i < m; ++i) std::fprintf(out, " %02x", attributes[i] & 0xFF);
            std::fprintf(out, "\n");
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
