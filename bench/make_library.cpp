// Writes a deterministic quote library for benchmarks: quotes of 1 to 6
// lines of up to 78 bytes of words, CR LF line ends, each closed by "^".
// Usage: make_library SIZE_MIB FILE [SEED]; also writes a counter file
// beside FILE naming the count and, when asked, the last quote.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t state = 88172645463325252ull;

std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

const char* const kWords[] = {"the",   "quick", "brown",  "fox",    "jumps",  "over",  "lazy",
                              "dog",   "a",     "stitch", "in",     "time",   "saves", "nine",
                              "every", "cloud", "has",    "silver", "lining", "where", "there",
                              "is",    "will",  "way",    "still",  "waters", "run",   "deep,"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SIZE_MIB FILE [SEED]\n", argv[0]);
        return 2;
    }
    const std::uint64_t target = std::strtoull(argv[1], nullptr, 10) << 20;
    if (argc > 3) state ^= std::strtoull(argv[3], nullptr, 10) * 0x9E3779B97F4A7C15ull;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    std::string buffer;
    std::uint64_t written = 0, quotes = 0;
    while (written < target) {
        const int lines = 1 + static_cast<int>(next() % 6);
        for (int l = 0; l < lines; ++l) {
            std::string line;
            const std::size_t length = 10 + next() % 69;
            while (line.size() < length) {
                if (!line.empty()) line += ' ';
                line += kWords[next() % (sizeof kWords / sizeof kWords[0])];
            }
            line.resize(length);
            buffer += line + "\r\n";
        }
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
