// Multipart splitting speed: a body of 1, 10 or 100 MB with 1, 100 or 10,000
// parts, split in blocking mode (each part read to its end through its
// content) and through the part collector in non-blocking mode. Compare
// with bench_multimime_email.py, which times Python's email parser on the
// same bodies.

#include <benchmark/benchmark.h>

#include <map>

#include "api/cplusplus/private/content_private.h"
#include "benchbody.h"
#include "common/Dispatch/dispatcher.h"
#include "common/multimime/qdmulticontent.h"
#include "common/multimime/qdmultimime.h"

namespace {

// Each body is built once per size and part count and kept until the program ends. References into
// a std::map stay valid as later entries are added, so callers may hold the result. For {100,
// 10000}, each part with its boundary and header takes 100,000,000 / 10,000 = 10,000 bytes.
const std::string& body(size_t megabytes, int parts) {
    static std::map<std::pair<size_t, int>, std::string> bodies;
    std::string& b = bodies[{megabytes, parts}];
    if (b.empty()) b = benchbody::makeBody(megabytes * 1000000, parts);
    return b;
}

struct Reading : QD_MultiMimeUser {
    char buffer[65536];
    long bytes = 0;
    int parts = 0;
    void newPart(const HttpHeaderPtr&, const ContentImplPtr& content) override {
        ++parts;
        int n;
        while ((n = content->read(buffer, sizeof buffer)) > 0) bytes += n;
    }
};

void splitBlocking(benchmark::State& state) {
    const std::string& b = body(size_t(state.range(0)), int(state.range(1)));
    // The cast to int holds for the sizes used here, the largest being about 100 MB.
    const RString text(b.data(), int(b.size()));
    for (auto _ : state) {
        // Source, reader and counts start anew in each pass, so user.parts is the count of one
        // split, not a running total.
        ContentImplPtr source(new ContentImpl_RString(text));
        QD_MultiMime reader(benchbody::kBoundary, source, QD_MultiMime::kMaxBlockSize);
        Reading user;
        // SkipWithError does not leave the loop body: the rest of this pass still runs, and the
        // loop ends afterwards.
        if (reader.start(true, &user).error()) state.SkipWithError("split failed");
        if (user.parts != state.range(1)) state.SkipWithError("wrong part count");
        benchmark::DoNotOptimize(user.bytes);
    }
    // Counts the whole body, boundaries and part headers included, not just the payload summed in
    // user.bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void splitCollected(benchmark::State& state) {
    const std::string& b = body(size_t(state.range(0)), int(state.range(1)));
    const RString text(b.data(), int(b.size()));
    for (auto _ : state) {
        ContentImplPtr source(new ContentImpl_RString(text));
        MultiPartContent collector(nullptr, "/tmp");
        {
            // This block ends the reader before the results are taken, while the collector it
            // reports to lives on.
            QD_MultiMime reader(benchbody::kBoundary, source, QD_MultiMime::kMaxBlockSize);
            // Nothing is awaited here; the loop below dispatches events until the collector
            // reports that it is done.
            reader.start(false, &collector);
            while (!collector.done()) Dispatcher::instance()->dispatch();
        }
        if (collector.error().error()) state.SkipWithError("collection failed");
        Array<ContentPair> pairs = collector.pairs();
        if (pairs.count() != state.range(1)) state.SkipWithError("wrong part count");
        // Runs inside the timed loop, so its cost is part of the result.
        deletePairs(pairs);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    // Arguments are megabytes, then parts: this line varies the part count at a fixed size.
    b->Args({100, 1})->Args({100, 100})->Args({100, 10000});
    b->Args({1, 100})->Args({10, 100});  // linear in size
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(splitBlocking)->Apply(sizes);
BENCHMARK(splitCollected)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
