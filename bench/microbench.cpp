// Micro-benchmarks of the hot spots: passing over library lines and the
// number text.

#include <benchmark/benchmark.h>

#include <string>

#include "channels/channels.h"
#include "console/number_text.h"
#include "scan/line_scan.h"
#include "store/library_warnings.h"

namespace {

std::string library(std::size_t size, bool withNul) {
    std::string out;
    std::uint64_t x = 12345;
    while (out.size() < size) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t length = 10 + (x >> 33) % 69;
        out.append(length, static_cast<char>('a' + (x >> 40) % 26));
        out += "\r\n";
        if ((x >> 20) % 4 == 0) out += "^\r\n";
        if (withNul && (x >> 24) % 512 == 0) out += '\0';
    }
    return out;
}

// As a count of the quotes asks: every separator, the library's notes.
const ry::ScanRequest kRequest{'^', ~std::uint64_t{0}, ry::kMaxLineLength, ry::kLibraryWatch};

void scan(benchmark::State& state, const ry::detail::Scanner* scanner, bool withNul) {
    const std::string bytes = library(1 << 20, withNul);
    const ry::detail::Scanner* saved = ry::detail::activeScanner();
    ry::detail::activeScanner() = scanner;
    for (auto _ : state) {
        ry::LineScanState s;
        ry::scanLines(bytes.data(), bytes.size(), kRequest, s);
        benchmark::DoNotOptimize(s.found);
    }
    ry::detail::activeScanner() = saved;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void exact(benchmark::State& state) {
    const std::string bytes = library(1 << 20, false);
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
        benchmark::RegisterBenchmark((std::string("scan/") + scanner->name).c_str(), scan, scanner,
                                     false);
        benchmark::RegisterBenchmark((std::string("scan/") + scanner->name + "_with_nul").c_str(),
                                     scan, scanner, true);
    }
    return 0;
}();

BENCHMARK(exact);
BENCHMARK(numberText);

static const int kContext = (benchmark::AddCustomContext("line_scanner", ry::lineScanKind()), 0);
