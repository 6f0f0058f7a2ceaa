// Writes a deterministic quote library for benchmarks: quotes of 1 to 6
// lines of up to 78 bytes of words, CR LF line ends, each closed by "^".
// With --cp437 the library is like one a sysop keeps: CP437 text with
// accented letters, box drawing (the first quote is a box), ANSI colour
// codes, and a "^" inside a line (x^2, ^_^) about every 3 KB.
// Usage: make_library [--cp437] [--quotes N] SIZE_MIB FILE [SEED]; prints
// the number of quotes. --quotes N stops after N quotes whatever the size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 88172645463325252ull;

std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::size_t below(std::size_t n) {
    return static_cast<std::size_t>(next() % n);
}

template <std::size_t N>
const char* pick(const char* const (&words)[N]) {
    return words[below(N)];
}

const char* const kWords[] = {"the",   "quick", "brown",  "fox",    "jumps",  "over",  "lazy",
                              "dog",   "a",     "stitch", "in",     "time",   "saves", "nine",
                              "every", "cloud", "has",    "silver", "lining", "where", "there",
                              "is",    "will",  "way",    "still",  "waters", "run",   "deep,"};

// Words of a CP437 board: accented letters (\x82 e acute, \x8a e grave,
// \x85 a grave, \x81 u umlaut, \x94 o umlaut, \xa4 n tilde, \xe1 sharp s),
// Greek and mathematics (\xe3 pi, \xf1 plus-minus, \xf2 greater-or-equal).
const char* const kCp437Words[] = {"caf\x82",
                                   "cr\x8a"
                                   "me",
                                   "\x85",
                                   "gr\x81n",
                                   "sch\x94n",
                                   "ma\xa4"
                                   "ana",
                                   "stra\xe1"
                                   "e",
                                   "\xe3r\xfd",
                                   "\xf1 5%",
                                   "x \xf2 y",
                                   "na\x8b"
                                   "ve",
                                   "d\x82j\x85",
                                   "vu",
                                   "the",
                                   "sysop",
                                   "BBS",
                                   "caller",
                                   "modem",
                                   "at",
                                   "2400",
                                   "baud",
                                   "door",
                                   "game",
                                   "of",
                                   "the",
                                   "night",
                                   "and",
                                   "a",
                                   "quote",
                                   "for",
                                   "every",
                                   "day",
                                   "on",
                                   "this",
                                   "board,",
                                   "said"};

// ANSI colour codes, as quotes carry them for the callers' terminals.
const char* const kColours[] = {"\x1b[1;33m", "\x1b[0;36m", "\x1b[1;31m", "\x1b[0m",
                                "\x1b[1;37;44m"};

// A "^" inside a line of text.
const char* const kCarets[] = {"x^2", "^_^", "2^10", "e^(i\xe3)"};

std::string box(std::size_t width) {
    std::string top = "\xc9" + std::string(width, '\xcd') + "\xbb";
    std::string mid = "\xba" + std::string(width, ' ') + "\xba";
    std::string bottom = "\xc8" + std::string(width, '\xcd') + "\xbc";
    return top + "\r\n" + mid + "\r\n" + bottom + "\r\n";
}

std::string plainLine() {
    std::string line;
    const std::size_t length = 10 + below(69);
    while (line.size() < length) {
        if (!line.empty()) line += ' ';
        line += pick(kWords);
    }
    line.resize(length);
    return line;
}

// A CP437 line; `caretDue` counts down the bytes until the next "^".
std::string cp437Line(std::int64_t& caretDue) {
    std::string line;
    const std::size_t length = 10 + below(60);
    if (below(8) == 0) line += pick(kColours);
    while (line.size() < length) {
        if (!line.empty()) line += ' ';
        if (caretDue <= 0) {
            line += pick(kCarets);
            caretDue = 2048 + static_cast<std::int64_t>(below(2048));
        } else {
            line += pick(kCp437Words);
        }
    }
    if (below(20) == 0) line += " \xc4\xc4\xb3\xc4\xc4";  // a rule of box drawing
    if (line.find('\x1b') != std::string::npos) line += "\x1b[0m";
    caretDue -= static_cast<std::int64_t>(line.size() + 2);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    bool cp437 = false;
    std::uint64_t quoteLimit = ~std::uint64_t{0};
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--cp437") == 0) {
            cp437 = true;
        } else if (std::strcmp(argv[arg], "--quotes") == 0 && arg + 1 < argc) {
            quoteLimit = std::strtoull(argv[++arg], nullptr, 10);
        } else {
            break;
        }
    }
    if (argc - arg < 2) {
        std::fprintf(stderr, "usage: %s [--cp437] [--quotes N] SIZE_MIB FILE [SEED]\n", argv[0]);
        return 2;
    }
    const std::uint64_t target = quoteLimit != ~std::uint64_t{0}
                                     ? ~std::uint64_t{0}
                                     : std::strtoull(argv[arg], nullptr, 10) << 20;
    if (argc - arg > 2) state ^= std::strtoull(argv[arg + 2], nullptr, 10) * 0x9E3779B97F4A7C15ull;
    std::FILE* out = std::fopen(argv[arg + 1], "wb");
    if (!out) return 1;
    std::string buffer;
    std::uint64_t written = 0, quotes = 0;
    std::int64_t caretDue = 3000;
    if (cp437) {
        buffer += box(40);
        buffer += "\xba Welcome to the board \xba\r\n^\r\n";
        ++quotes;
    }
    while (written + buffer.size() < target && quotes < quoteLimit) {
        const int lines = 1 + static_cast<int>(next() % 6);
        for (int l = 0; l < lines; ++l)
            buffer += (cp437 ? cp437Line(caretDue) : plainLine()) + "\r\n";
        buffer += "^\r\n";
        ++quotes;
        if (buffer.size() > (1 << 20)) {
            written += std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    written += std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fclose(out);
    std::printf("%llu\n", static_cast<unsigned long long>(quotes));
    return 0;
}
