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

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exact_rounding.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace ry {
namespace {

// The system's words for an error number, without the line end.
std::string systemText(DWORD error) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
    if (n == 0) return "Windows error " + std::to_string(error);
    return std::string(text, n);
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

extern "C" void onSignal(int signal) {
    noteSignal(signal);
    std::signal(signal, onSignal);  // the system resets it before the call
}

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

// Windows has no SIGPIPE and no SIGHUP: a closed pipe fails the write, which
// is dropped. Ctrl-C and Ctrl-Break come as SIGINT and SIGBREAK.
void installSignalHandling() {
    for (int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, onSignal);
}

void endByPendingSignal() {
    const int signal = pendingSignal();
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void StandardOutput::attach() {
    consoleOutput();
}

void StandardOutput::detach() {
    restoreConsole(consoleOutput());
}

void StandardOutput::writeAll(std::string_view bytes) {
    const HANDLE handle = consoleOutput().handle;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle, p, chunk, &n, nullptr) || n == 0) {
            const DWORD error = GetLastError();
            if (failure_.empty() && error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE) {
                failure_ = systemText(error);
            }
            break;
        }
        p += n;
        left -= n;
    }
}

void StandardError::write(std::string_view bytes) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle, p, chunk, &n, nullptr) || n == 0) break;
        p += n;
        left -= n;
    }
}

bool standardOutputIsTerminal() {
    return consoleOutput().isConsole;
}

bool standardInputIsTerminal() {
    return isConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool terminalShowsScreen() {
    // A console has no TERM; a terminal emulator that sets one may say "dumb".
    const char* type = std::getenv("TERM");
    if (type != nullptr && std::strcmp(type, "dumb") == 0) return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(consoleOutput().handle, &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0 && width < 80) return false;
    }
    return true;
}

bool standardErrorSharesTerminal() {
    // A process has one console: two handles that are consoles are the same.
    return consoleOutput().isConsole && isConsole(GetStdHandle(STD_ERROR_HANDLE));
}

float secondsSinceMidnight() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const long hundredths = now.wMilliseconds / 10;
    const long seconds = now.wHour * 3600L + now.wMinute * 60L + now.wSecond;
    return secondsWithHundredths(seconds, hundredths);
}

void waitForKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
    if (pendingSignal() != 0) return;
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
