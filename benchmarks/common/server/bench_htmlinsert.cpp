// Inserting the largest page of the HTML corpus (many thousand anchors)
// against replacing it with the same text, both through the native stub and
// the loopback test server. Replacing looks every present anchor up among
// the parsed ones: it must stay linear (goal: replace at most twice the
// insert).
//
//   bench_htmlinsert [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/communication/odstub.h"
#include "common/server/newinshtml.h"
#include "support/peerprocess.h"

namespace {

const char* const CORPUS = "/usr/share/doc/python3/html";
const char* const BASE = "http://docs.example.org/genindex-all.html";

// The largest .html file below dir.
void largest(const std::string& dir, std::string& best, off_t& size) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            largest(path, best, size);
        } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0 &&
                   st.st_size > size) {
            best = path;
            size = st.st_size;
        }
    }
    closedir(d);
}

const std::string& page() {
    static const std::string text = [] {
        std::string path;
        off_t size = 0;
        largest(CORPUS, path, size);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

struct Session {
    Session() : server({"native", "--version", "752", "--user", "bench:pw"}) {
        if (server.ok())
            stub = new OdStub("bench", "pw", "127.0.0.1", server.port(), true, false, false,
                              OdStub::CLIENT_VERSION, 0);
    }
    TestServer server;
    OdStubPtr stub;
};

// Stores the page: a new document (replace 0) or over the given one.
ObjectID store(OdStub& stub, const ObjectID& replace, int& anchors) {
    NewInsHTML document(&stub);
    if (replace == ObjectID())
        document.setParentId(0x100);
    else
        document.setReplaceId(replace);
    document.setBase(BASE);
    const RString text(page().data(), int(page().size()));
    if (!document.parse(text)) return ObjectID();
    anchors = document.anchors().count();
    return document.documentId();
}

void BM_InsertLargestPage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Session session;
        state.ResumeTiming();
        int anchors = 0;
        if (store(*session.stub, ObjectID(), anchors) == ObjectID()) state.SkipWithError("insert");
        ObjIdArray ids;
        state.PauseTiming();
        session.stub->anchors(0x1000, ids);
        state.counters["anchors"] = double(ids.count());
        state.ResumeTiming();
    }
}

void BM_ReplaceLargestPageWithItself(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Session session;
        int anchors = 0;
        const ObjectID id = store(*session.stub, ObjectID(), anchors);
        state.ResumeTiming();
        if (id == ObjectID() || store(*session.stub, id, anchors) == ObjectID())
            state.SkipWithError("replace");
    }
}

}  // namespace

BENCHMARK(BM_InsertLargestPage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplaceLargestPageWithItself)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
