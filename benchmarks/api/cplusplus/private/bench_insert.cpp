// The uploaders' main road: inserting a small plain document (INSERTOBJECT
// under a parent named by its name, then its bytes through the document
// cache with PUTDOCUMENT) and replacing one (reading its record, changing a
// title, sending new bytes), against the loopback test server with 0 ms and
// 1 ms of latency added to every answer of the native server. Reports the
// native round trips (requests answered) and the wall time per operation;
// every operation also opens one document-cache connection.
//
//   bench_insert [--benchmark_min_time=2]

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/replace.h"
#include "common/communication/editstub.h"
#include "support/peerprocess.h"

namespace {

const std::string DOCUMENT(512, 'd');

struct Connection {
    explicit Connection(int latencyMs)
        : peer({"native", "--dcache", "--user", "bench:pw", "--idle-timeout", "600", "--fault",
                "delay=" + std::to_string(latencyMs)}) {
        if (peer.ok())
            stub = new EditStub("bench", "pw", "127.0.0.1", peer.port(), true, true, false);
    }
    bool ok() const { return stub.get() != nullptr && stub->state() == 0; }
    TestServer peer;
    EditStubPtr stub;
};

ContentPrivate content() {
    return ContentPrivate(new ContentImpl_RString(RString(DOCUMENT.data(), int(DOCUMENT.size()))),
                          nullptr);
}

Attributes plainTemplate(const char* title) {
    Attributes templ;
    templ.add(RString("Type"), RString("Document"));
    templ.add(RString("DocumentType"), RString("text"));
    templ.add(RString("MimeType"), RString("text/plain"));
    templ.add(RString("Title"), RString(title));
    return templ;
}

std::string describe(const ErrorPrivate& error) {
    std::string text;
    for (const UniversalErrorEntry& reason : error.reasons())
        text += std::to_string(reason.source()) + ":" + std::to_string(reason.code()) + " ";
    return text;
}

void report(benchmark::State& state, long requests, int operations) {
    state.counters["round_trips/op"] = double(requests) / operations;
}

// range(0): added latency in milliseconds.
void BM_InsertPlain(benchmark::State& state) {
    Connection c(int(state.range(0)));
    if (!c.ok()) {
        state.SkipWithError("no test server");
        return;
    }
    Attributes parameters;
    parameters.add(RString("Parent"), RString("Root"));
    const Attributes templ = plainTemplate("en:bench");
    long requests = 0;
    int operations = 0;
    for (auto _ : state) {
        const int before = c.stub->requestCounter();
        ObjectID id;
        const ErrorPrivate error = ins_obj(*c.stub, templ, parameters, content(), false, id);
        requests += c.stub->requestCounter() - before;
        ++operations;
        if (error.error()) {
            state.SkipWithError(("insert failed: " + describe(error)).c_str());
            return;
        }
    }
    report(state, requests, operations);
}

void BM_ReplacePlain(benchmark::State& state) {
    Connection c(int(state.range(0)));
    if (!c.ok()) {
        state.SkipWithError("no test server");
        return;
    }
    Attributes parameters;
    parameters.add(RString("Parent"), RString("Root"));
    ObjectID id;
    const ErrorPrivate inserted =
        ins_obj(*c.stub, plainTemplate("en:0"), parameters, content(), false, id);
    if (inserted.error()) {
        state.SkipWithError(("insert failed: " + describe(inserted)).c_str());
        return;
    }
    // Two titles in turn, so that every replace changes an attribute.
    const Attributes templates[] = {plainTemplate("en:1"), plainTemplate("en:0")};
    long requests = 0;
    int operations = 0;
    for (auto _ : state) {
        const int before = c.stub->requestCounter();
        RString record;
        const bool read = c.stub->GetObject(id, record);
        const ErrorPrivate error = repl_obj(*c.stub, id, record, templates[operations % 2], true,
                                            RString(), RString(), content(), false);
        requests += c.stub->requestCounter() - before;
        ++operations;
        if (!read || error.error()) {
            state.SkipWithError(("replace failed: " + describe(error)).c_str());
            return;
        }
    }
    report(state, requests, operations);
}

BENCHMARK(BM_InsertPlain)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReplacePlain)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
