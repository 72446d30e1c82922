// 10,000 object() calls a round: from a script through QD_API_Server, and
// the same loop in C++ on the client API, over the recording stand-in (what
// the binding costs a call) and over the loopback test server on the native
// protocol (what it adds to a real round trip). Run the pairs side by side
// and compare their times per call:
//
//   bench_server_calls --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// (one command line)
//
// per_call is processor time over the stand-in and wall time over the test
// server (the round trips wait on another process).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/qdjsregistry.h"
#include "api/javascript/qdjsserver.h"
#include "support/peerprocess.h"
#include "support/recording_api.h"

namespace {

const int CALLS = 10000;

// One engine for the whole program (the engine allows one context a thread).
struct Engine {
    Engine() {
        if (!jse::initEngine()) return;
        cx = jse::newContext(64u * 1024 * 1024);
        if (!cx) return;
        global = new JS::PersistentRootedObject(cx, jse::newGlobalObject(cx, nullptr));
        const char* failed = nullptr;
        ok = *global && jse::initStandardClasses(cx, *global) &&
             QDJS_Registry::install(cx, *global, QDJS_Registry::EVERY_GLOBAL, failed);
    }
    // Runs the loop of `calls` object() calls on a server object over api.
    bool runLoop(QD_API* api, const char* identifier) {
        QD_APIHolderPtr holder(new QD_APIHolder(api, false));
        JS::RootedObject server(cx, QDJS_Server::newServerObject(cx, holder, true));
        JS::RootedValue value(cx, JS::ObjectValue(*server));
        if (!server || !JS_SetProperty(cx, *global, "s", value)) return false;
        const std::string text = "var a = {objectidentifier: '" + std::string(identifier) +
                                 "'}; for (var i = 0; i < " + std::to_string(CALLS) +
                                 "; ++i) s.object(a);";
        JS::RootedScript script(cx, jse::compileScript(cx, text.data(), text.size(), "b.js", 1));
        JS::RootedValue result(cx);
        return script && jse::executeScript(cx, script, &result);
    }
    JSContext* cx = nullptr;
    JS::PersistentRootedObject* global = nullptr;
    bool ok = false;
};

Engine& engine() {
    static Engine* shared = new Engine;
    return *shared;
}

void cppLoop(QD_API& api, const char* identifier) {
    QD_API_object_In in;
    in.objectIdentifier = identifier;
    for (int i = 0; i < CALLS; ++i) benchmark::DoNotOptimize(api.object(in));
}

void perCall(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * CALLS);
    // Seconds a call, printed with its prefix (u: microseconds).
    state.counters["per_call"] =
        benchmark::Counter(double(state.iterations()) * CALLS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StandIn_Script(benchmark::State& state) {
    Engine& e = engine();
    if (!e.ok) return state.SkipWithError("no engine");
    RecordingAPI api;
    for (auto _ : state) {
        if (!e.runLoop(&api, "x")) return state.SkipWithError("script failed");
        api.clearCalls();
    }
    perCall(state);
}

void BM_StandIn_Cpp(benchmark::State& state) {
    RecordingAPI api;
    for (auto _ : state) {
        cppLoop(api, "x");
        api.clearCalls();
    }
    perCall(state);
}

// The test server with one object to read, and a native connection to it.
struct Peer {
    Peer() : server({"native", "--idle-timeout", "600", "--fixture", fixture()}) {
        if (server.ok()) api = std::make_unique<QD_API_ODCSP>("127.0.0.1", server.port());
    }
    ~Peer() { std::remove(path.c_str()); }
    const char* fixture() {
        char name[] = "/tmp/bench-server-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::FILE* out = std::fopen(name, "w");
        if (out) {
            std::fputs(R"({"records": {"0x801": ["Type=Document", "DocumentType=text",)"
                       R"( "Name=plain", "Title=en:Plain"]}})",
                       out);
            std::fclose(out);
        }
        return path.c_str();
    }
    std::string path;
    TestServer server;
    std::unique_ptr<QD_API_ODCSP> api;
};

Peer& peer() {
    static Peer* shared = new Peer;
    return *shared;
}

void BM_TestServer_Script(benchmark::State& state) {
    Engine& e = engine();
    Peer& p = peer();
    if (!e.ok || !p.api) return state.SkipWithError("no engine or no test server");
    for (auto _ : state)
        if (!e.runLoop(p.api.get(), "plain")) return state.SkipWithError("script failed");
    perCall(state);
}

void BM_TestServer_Cpp(benchmark::State& state) {
    Peer& p = peer();
    if (!p.api) return state.SkipWithError("no test server");
    for (auto _ : state) cppLoop(*p.api, "plain");
    perCall(state);
}

BENCHMARK(BM_StandIn_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandIn_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestServer_Cpp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TestServer_Script)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
