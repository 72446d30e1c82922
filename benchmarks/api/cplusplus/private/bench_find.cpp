// One page of find results out of 10,000 hits, at page sizes 10, 100 and
// 1,000, for a key query and for a full-text query, against the loopback
// test server (tests/server, find fixture with 10,000 bulk objects). Reports
// the requests a page costs and the client's own CPU time a page (user and
// system time of this process; the server is another process), which grow
// with the page size, not with the number of hits.
//
//   bench_find [--benchmark_min_time=2s]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "api/cplusplus/private/find.h"
#include "api/cplusplus/private/server_private.h"
#include "support/peerprocess.h"

namespace {

const int HITS = 10000;

double cpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Connection {
    Connection()
        : peer({"native", "--find", "--find-hits", std::to_string(HITS), "--idle-timeout", "600"}) {
        if (peer.ok()) server = std::make_unique<QD_Server>("127.0.0.1", peer.port());
    }
    TestServer peer;
    std::unique_ptr<QD_Server> server;
};

Connection& connection() {
    static Connection* shared = new Connection;
    return *shared;
}

// range(0): page size; range(1): 0 key query, 1 full-text query;
// range(2): start index (0 or the middle of the hits).
void BM_FindPage(benchmark::State& state) {
    Connection& c = connection();
    if (!c.server || c.server->error_.error()) {
        state.SkipWithError("no test server");
        return;
    }
    const int pageSize = int(state.range(0));
    const bool fullText = state.range(1) != 0;
    SortedArray<RString> languages;
    languages.insert(RString("en"));
    const Array<RString> scope;
    const SortedArray<RString> selector;
    long requests = 0;
    double cpu = 0;
    int pages = 0;
    for (auto _ : state) {
        QD_Private_ObjectField objects;
        int start = int(state.range(2));
        int found = 0;
        bool more = false;
        const int before = c.server->stub_->requestCounter();
        const double cpuBefore = cpuSeconds();
        const ErrorPrivate error =
            find(*c.server, scope, languages, fullText ? "" : "Keyword=bulk", fullText ? "yak" : "",
                 "", selector, objects, start, pageSize, 0, &found, &more);
        cpu += cpuSeconds() - cpuBefore;
        requests += c.server->stub_->requestCounter() - before;
        ++pages;
        if (error.error() || objects.objects.count() != pageSize || found != -HITS) {
            state.SkipWithError("unexpected find result");
            return;
        }
    }
    state.counters["requests/page"] = double(requests) / pages;
    state.counters["client_cpu_ms/page"] = cpu * 1000 / pages;
}

BENCHMARK(BM_FindPage)
    ->ArgNames({"page", "fulltext", "start"})
    ->ArgsProduct({{10, 100, 1000}, {0, 1}, {0, HITS / 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
