// URI parsing and resolution per second over the lists of uri_cases.h;
// bench_urljoin.py times Python's urllib.parse on the same lists.

#include <benchmark/benchmark.h>

#include "common/server/uri.h"
#include "uri_cases.h"

namespace {

void resolveRelative(benchmark::State& state) {
    URI base;
    base.load(kBase);
    int64_t done = 0;
    for (auto _ : state) {
        for (const char* reference : kReferences) {
            URI link = base;
            benchmark::DoNotOptimize(link.load(reference));
            benchmark::DoNotOptimize(link.toString());
            ++done;
        }
    }
    state.SetItemsProcessed(done);
}
BENCHMARK(resolveRelative);

void parseAbsolute(benchmark::State& state) {
    int64_t done = 0;
    for (auto _ : state) {
        for (const char* text : kAbsolute) {
            URI uri;
            benchmark::DoNotOptimize(uri.load(text));
            benchmark::DoNotOptimize(uri.toString());
            ++done;
        }
    }
    state.SetItemsProcessed(done);
}
BENCHMARK(parseAbsolute);

}  // namespace

BENCHMARK_MAIN();
