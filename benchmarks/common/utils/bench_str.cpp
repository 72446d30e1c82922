// Appending to and searching in RString against std::string. The complexity
// fits show that growth is amortised constant per byte and that a search is
// linear in the text, as for the standard string.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "common/utils/str.h"

namespace {

void RStringAppendByte(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RString s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

void StdStringAppendByte(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

void RStringAppendText(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const RString piece("0123456789abcdef");
    for (auto _ : state) {
        RString s;
        for (int i = 0; i < n / 16; ++i) s += piece;
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

void StdStringAppendText(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string piece("0123456789abcdef");
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < n / 16; ++i) s += piece;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

// A text of n bytes where the pattern's first byte is frequent and the
// pattern itself only occurs at the very end.
std::string haystack(int n) {
    std::string text;
    for (int i = 0; text.size() + 8 < static_cast<size_t>(n); ++i) text += "needle-";
    text += "needles!";
    return text;
}

void RStringFindEnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = haystack(n);
    const RString s(text.data(), static_cast<int>(text.size()));
    const RString pattern("needles!");
    for (auto _ : state) benchmark::DoNotOptimize(s.findEnd(pattern));
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

void StdStringFind(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string s = haystack(n);
    const std::string pattern("needles!");
    for (auto _ : state) benchmark::DoNotOptimize(s.find(pattern));
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * n);
}

constexpr int kSmall = 1 << 10;
constexpr int kLarge = 1 << 20;

}  // namespace

BENCHMARK(RStringAppendByte)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(StdStringAppendByte)
    ->RangeMultiplier(4)
    ->Range(kSmall, kLarge)
    ->Complexity(benchmark::oN);
BENCHMARK(RStringAppendText)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(StdStringAppendText)
    ->RangeMultiplier(4)
    ->Range(kSmall, kLarge)
    ->Complexity(benchmark::oN);
BENCHMARK(RStringFindEnd)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);
BENCHMARK(StdStringFind)->RangeMultiplier(4)->Range(kSmall, kLarge)->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    // Keep freed heap memory mapped: otherwise the allocator hands the
    // megabyte buffers back to the system after every iteration and the
    // page faults of mapping them again swamp what is measured, for both
    // string types alike.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
