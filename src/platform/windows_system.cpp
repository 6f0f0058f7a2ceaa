// Standard output and the time of day on Windows. On a
// console the terminal renderer's stream is carried out through the console
// API: its glyphs written as Unicode straight into the window's cells, its
// colours as cell attributes, its cursor moves as the console's own. That
// shows the same screen on every console, whatever its code page, whether
// or not it understands escape sequences (and some take the mode that
// switches them on, yet show them as text), and leaves the console's mode,
// code page and colours as they were.

#include "platform/system.h"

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
#include "platform/console_commands.h"
#include "platform/signals.h"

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

// The console's commands carried out at a cursor of the program's own,
// in buffer coordinates, which goes to the console at the end of each write.
// Glyphs go into the cells and move neither the console's cursor nor its
// window; only line ends and beeps are written as text, for the console to
// scroll and sound as it does.
class ApiConsole : public ConsoleCommands {
public:
    ApiConsole(HANDLE handle, WORD attribute) : handle_(handle), attribute_(attribute) {}

    void begin() {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(handle_, &info)) return fail();
        size_ = info.dwSize;
        window_ = info.srWindow;
        cursor_ = info.dwCursorPosition;
    }

    void end() { SetConsoleCursorPosition(handle_, shownCursor()); }

    void glyphs(std::u16string_view text) override {
        while (!text.empty()) {
            if (cursor_.X >= size_.X) {
                // A glyph after the last column goes on the next row, as
                // text written past a console's edge does.
                control(u'\r');
                control(u'\n');
                if (cursor_.X >= size_.X) return;
            }
            const auto room = static_cast<std::size_t>(size_.X - cursor_.X);
            const auto n = static_cast<DWORD>(text.size() < room ? text.size() : room);
            DWORD written = 0;
            if (!WriteConsoleOutputCharacterW(
                    handle_, reinterpret_cast<const wchar_t*>(text.data()), n, cursor_, &written) ||
                !FillConsoleOutputAttribute(handle_, attribute_, n, cursor_, &written)) {
                return fail();
            }
            cursor_.X = static_cast<SHORT>(cursor_.X + static_cast<SHORT>(n));
            text.remove_prefix(n);
        }
    }

    void control(char16_t character) override {
        DWORD written = 0;
        const wchar_t text = character;
        if (!SetConsoleCursorPosition(handle_, shownCursor()) ||
            !WriteConsoleW(handle_, &text, 1, &written, nullptr)) {
            return fail();
        }
        begin();  // the console may have scrolled
    }

    void moveTo(int row, int column) override {
        cursor_.X = clamp(window_.Left + column - 1, size_.X);
        cursor_.Y = clamp(window_.Top + row - 1, size_.Y);
    }

    void clearWindow() override {
        const auto width = static_cast<DWORD>(window_.Right - window_.Left + 1);
        for (SHORT y = window_.Top; y <= window_.Bottom; ++y) {
            DWORD written = 0;
            const COORD from = {window_.Left, y};
            if (!FillConsoleOutputCharacterW(handle_, L' ', width, from, &written) ||
                !FillConsoleOutputAttribute(handle_, attribute_, width, from, &written)) {
                return fail();
            }
        }
    }

    void setAttribute(std::uint16_t attribute) override { attribute_ = attribute; }

    /// The error of the first call that failed, 0 when none did.
    DWORD error() const { return error_; }

private:
    static SHORT clamp(int value, SHORT size) {
        return static_cast<SHORT>(value < 0 ? 0 : value >= size ? size - 1 : value);
    }
    // Past the last column the console's cursor stays in it.
    COORD shownCursor() const { return {clamp(cursor_.X, size_.X), clamp(cursor_.Y, size_.Y)}; }
    void fail() {
        if (error_ == 0) error_ = GetLastError();
    }

    HANDLE handle_;
    COORD size_ = {80, 25};
    SMALL_RECT window_ = {0, 0, 79, 24};
    COORD cursor_ = {0, 0};
    WORD attribute_;
    DWORD error_ = 0;
};

// What the program found on its standard output.
struct ConsoleOutput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isConsole = false;  // a console, which shows the renderer's screen
    WORD ownAttribute = 7;   // the console's colours when the program started
};

ConsoleOutput& consoleOutput() {
    static ConsoleOutput out = [] {
        ConsoleOutput o;
        o.handle = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (isConsole(o.handle) && GetConsoleScreenBufferInfo(o.handle, &info)) {
            o.isConsole = true;
            o.ownAttribute = info.wAttributes;
        }
        return o;  // otherwise a file, a pipe or nothing: a plain byte stream
    }();
    return out;
}

// Carries the stream out on the console; the error of the first call that
// failed, 0 when none did.
DWORD writeToConsole(std::string_view bytes) {
    static ConsoleCommandDecoder decoder(consoleOutput().ownAttribute);
    static ApiConsole console(consoleOutput().handle, consoleOutput().ownAttribute);
    console.begin();
    decoder.decode(bytes, console);
    console.end();
    return console.error();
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

// Nothing of the console was changed: its colours and mode stay its own.
void StandardOutput::detach() {}

void StandardOutput::writeAll(std::string_view bytes) {
    const HANDLE handle = consoleOutput().handle;
    if (consoleOutput().isConsole) {
        const DWORD error = bytes.empty() ? 0 : writeToConsole(bytes);
        if (error != 0 && failure_.empty()) failure_ = systemText(error);
        return;
    }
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

bool terminalShowsScreen() {
    // A console has no TERM; a terminal emulator that sets one may say "dumb".
    const char* type = std::getenv("TERM");
    if (type != nullptr && std::strcmp(type, "dumb") == 0) return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(consoleOutput().handle, &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
        if ((width > 0 && width < 80) || (height > 0 && height < 25)) return false;
    }
    return true;
}

bool standardErrorSharesTerminal() {
    // A process has one console: two handles that are consoles are the same.
    return consoleOutput().isConsole && isConsole(GetStdHandle(STD_ERROR_HANDLE));
}

// A run never changes its identity on Windows, and its advice names no
// account.
WriteAccess writeAccessOf(const std::string&) {
    return {};
}

float secondsSinceMidnight() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const long hundredths = now.wMilliseconds / 10;
    const long seconds = now.wHour * 3600L + now.wMinute * 60L + now.wSecond;
    return secondsWithHundredths(seconds, hundredths);
}

}  // namespace ry
