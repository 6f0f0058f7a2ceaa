// Standard output, the time of day and the keyboard on Windows. A console
// is switched to virtual-terminal processing and UTF-8 output while the
// program runs, so that it understands the terminal renderer's escape
// sequences and glyphs as a POSIX terminal does; both are put back at the
// end, also when the console's Ctrl+C or close ends the program.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/system.h"

namespace ry {
namespace {

// What the program found and changed on its console.
struct ConsoleOutput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isConsole = false;  // a console that shows the renderer's output
    bool changed = false;    // mode and code page to put back
    DWORD savedMode = 0;
    UINT savedCodePage = 0;
};

void restoreConsole(ConsoleOutput& out) {
    if (!out.changed) return;
    out.changed = false;
    SetConsoleMode(out.handle, out.savedMode);
    if (out.savedCodePage != 0) SetConsoleOutputCP(out.savedCodePage);
}

BOOL WINAPI onConsoleEnd(DWORD event);

ConsoleOutput& consoleOutput() {
    static ConsoleOutput out = [] {
        ConsoleOutput o;
        o.handle = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (o.handle == nullptr || o.handle == INVALID_HANDLE_VALUE ||
            !GetConsoleMode(o.handle, &mode)) {
            return o;  // a file, a pipe or nothing: a plain byte stream
        }
        // Delayed wrap, as a terminal has it: a glyph in the last column of
        // the last row does not scroll the screen.
        const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                             DISABLE_NEWLINE_AUTO_RETURN;
        if (!SetConsoleMode(o.handle, wanted) &&
            !SetConsoleMode(o.handle, wanted & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN))) {
            // A console without escape sequences (before Windows 10) would
            // show them as text: it gets the byte stream of a redirection.
            return o;
        }
        o.isConsole = true;
        o.changed = true;
        o.savedMode = mode;
        o.savedCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        SetConsoleCtrlHandler(onConsoleEnd, TRUE);
        return o;
    }();
    return out;
}

BOOL WINAPI onConsoleEnd(DWORD) {
    restoreConsole(consoleOutput());
    return FALSE;  // and on to the system's handling, which ends the program
}

}  // namespace

StandardOutput::StandardOutput() {
    buffer_.reserve(1 << 16);
    consoleOutput();
}

StandardOutput::~StandardOutput() {
    flush();
    restoreConsole(consoleOutput());
}

void StandardOutput::write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= (1 << 16)) flush();
}

void StandardOutput::flush() {
    // Writing to the console never fails the program: what cannot be
    // written (a closed pipe, a full disk behind a redirection) is dropped.
    const HANDLE handle = consoleOutput().handle;
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle, p, chunk, &n, nullptr) || n == 0) break;
        p += n;
        left -= n;
    }
    buffer_.clear();
}

void writeStandardError(std::string_view text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    while (!text.empty() && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        const DWORD chunk = text.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(text.size());
        DWORD n = 0;
        if (!WriteFile(handle, text.data(), chunk, &n, nullptr) || n == 0) break;
        text.remove_prefix(n);
    }
}

bool standardOutputIsTerminal() {
    return consoleOutput().isConsole;
}

bool standardInputIsTerminal() {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

float secondsSinceMidnight() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const long hundredths = now.wMilliseconds / 10;
    const long seconds = now.wHour * 3600L + now.wMinute * 60L + now.wSecond;
    return static_cast<float>(seconds) + static_cast<float>(hundredths) / 100.0f;
}

void waitForKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
    // A key that is pressed counts; its release, the mouse, focus and size
    // changes do not, nor do keys that only shift others.
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(input, &record, 1, &n)) return;
        if (n == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        switch (record.Event.KeyEvent.wVirtualKeyCode) {
            case VK_SHIFT:
            case VK_CONTROL:
            case VK_MENU:
            case VK_CAPITAL:
            case VK_NUMLOCK:
            case VK_SCROLL:
            case VK_LWIN:
            case VK_RWIN:
                continue;
            default:
                return;
        }
    }
}

}  // namespace ry
