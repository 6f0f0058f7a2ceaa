// Micro-benchmarks of the hot spots: passing over library lines and the
// number text.

#include <benchmark/benchmark.h>

#include <string>

#include "channels/channels.h"
#include "console/number_text.h"
#include "scan/line_scan.h"
#include "store/library_warnings.h"

namespace {

// Clean words, the same with a NUL now and then, or CP437 text as a sysop's
// library holds it: a box first, accented letters, a "^" inside a line
// about every 3 KB.
enum class Text { Clean, WithNul, Cp437 };

std::string library(std::size_t size, Text text) {
    std::string out =
        text == Text::Cp437 ? "\xc9\xcd\xcd\xcd\xbb\r\n\xc8\xcd\xcd\xcd\xbc\r\n^\r\n" : "";
    std::uint64_t x = 12345;
    std::size_t caretDue = 3000;
    while (out.size() < size) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t length = 10 + (x >> 33) % 69;
        out.append(length, static_cast<char>('a' + (x >> 40) % 26));
        if (text == Text::Cp437) {
            out[out.size() - length / 2] = '\x82';
            if (out.size() > caretDue) {
                out += " x^2";
                caretDue = out.size() + 3000;
            }
        }
        out += "\r\n";
        if ((x >> 20) % 4 == 0) out += "^\r\n";
        if (text == Text::WithNul && (x >> 24) % 512 == 0) out += '\0';
    }
    return out;
}

// As a count of the quotes asks: every separator, the library's notes.
const ry::ScanRequest kRequest{'^', ~std::uint64_t{0}, ry::kMaxLineLength, ry::kLibraryWatch};

void scan(benchmark::State& state, const ry::detail::Scanner* scanner, Text text) {
    const std::string bytes = library(1 << 20, text);
    const ry::detail::Scanner* saved = ry::detail::activeScanner();
    ry::forceLineScanner(scanner->name);
    for (auto _ : state) {
        ry::LineScanState s;
        ry::scanLines(bytes.data(), bytes.size(), kRequest, s);
        benchmark::DoNotOptimize(s.found);
    }
    ry::forceLineScanner(saved->name);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void exact(benchmark::State& state) {
    const std::string bytes = library(1 << 20, Text::Clean);
    for (auto _ : state) {
        ry::LineScanState s;
        ry::scanLinesExactly(bytes.data(), bytes.size(), kRequest, s);
        benchmark::DoNotOptimize(s.found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void numberText(benchmark::State& state) {
    float v = 1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ry::numberText(v));
        v = v * 1.37f + 0.1f;
        if (v > 1e30f) v = 1.0f;
    }
}

}  // namespace

// Every variant this processor runs, and no other: a variant it lacks the
// instructions for would stop the benchmark with SIGILL.
const int kScanners = [] {
    for (const ry::detail::Scanner* scanner : ry::detail::runnableScanners()) {
        const std::string name = std::string("scan/") + scanner->name;
        benchmark::RegisterBenchmark(name.c_str(), scan, scanner, Text::Clean);
        benchmark::RegisterBenchmark((name + "_with_nul").c_str(), scan, scanner, Text::WithNul);
        benchmark::RegisterBenchmark((name + "_cp437").c_str(), scan, scanner, Text::Cp437);
    }
    return 0;
}();

BENCHMARK(exact);
BENCHMARK(numberText);

static const int kContext = (benchmark::AddCustomContext("line_scanner", ry::lineScanKind()), 0);
