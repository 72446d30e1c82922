// What the built-in classes' recursive operations cost: a recursive lock
// and a remove of a collection tree (one collection holding ten
// sub-collections that share the documents) through the document-class
// layer, side by side with their anchor, the same walk over the same
// connection that sends the plain operation for each object. The
// connection is the recording stand-in with its object store; its own
// cost is in both figures. Counters: requests per object and the ratio
// layer / anchor comes from the two medians.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "api/cplusplus/tools/qd_recursivecallback.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "support/recording_api.h"
#include "support/recording_store.h"

namespace {

constexpr int kSubCollections = 10;

struct World {
    World() { store.add({{"Name", "qd_documentclasses"}, {"DocumentType", "collection"}}); }
    RecordingAPI api;
    RecordingStore store{api};
};

// The collection's GOid; objects in all: 1 + kSubCollections + documents.
std::string tree(RecordingStore& store, int objects) {
    const RecordingStore::AttributeList writable = {{"QD_EffectiveAccess", "WRITE_ACCESS"}};
    auto collection = [&](const std::string& parent) {
        return store.add({{"DocumentType", "collection"},
                          {"QD_EffectiveAccess", "WRITE_ACCESS"},
                          {"QD_RealParentCount", "1"}},
                         {parent});
    };
    const std::string top = collection(store.root());
    std::string subs[kSubCollections];
    for (std::string& sub : subs) sub = collection(top);
    const int documents = objects - 1 - kSubCollections;
    for (int i = 0; i < documents; ++i)
        store.add({{"DocumentType", "text"}, {"QD_EffectiveAccess", "WRITE_ACCESS"}},
                  {subs[i % kSubCollections]});
    return top;
}

void removeFrom(QD_API& api, const QD_API_Object& parent, const QD_API_Object& object) {
    QD_API_remove_In in;
    object.value("GOid", in.objectIdentifier);
    parent.value("GOid", in.parentIdentifier);
    api.remove(in);
}

// The anchor: the walk alone, the plain operation for every object (a
// removed sub-collection after its members).
struct PlainWalk : QD_RecursiveCallback {
    PlainWalk(QD_API& api, bool remove)
        : QD_RecursiveCallback(&api, ""), api(api), remove(remove) {}
    QD_API& api;
    bool remove;
    int finishCollection(const QD_API_Object& parent, const QD_API_Object& sub) override {
        if (remove) removeFrom(api, parent, sub);
        return 0;
    }
    int execute(const QD_API_Object& parent, const QD_API_Object& member) override {
        if (remove) {
            removeFrom(api, parent, member);
        } else {
            QD_API_lock_In in;
            member.value("GOid", in.objectIdentifier);
            api.lock(in);
        }
        return 0;
    }
};

void report(benchmark::State& state, const RecordingAPI& api, int objects, int runs) {
    state.counters["objects"] = objects;
    state.counters["requests/object"] =
        static_cast<double>(api.calls().size()) / (static_cast<double>(objects) * runs);
    state.SetItemsProcessed(static_cast<int64_t>(objects) * runs);
}

void BM_LockThroughLayer(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    World world;
    const std::string top = tree(world.store, objects);
    QD_DC_API layer(&world.api, false, false);
    int runs = 0;
    world.api.clearCalls();
    for (auto _ : state) {
        QD_API_lock_In in;
        in.objectIdentifier = top.c_str();
        in.mode = 1;
        benchmark::DoNotOptimize(layer.lock(in));
        ++runs;
    }
    report(state, world.api, objects, runs);
}

void BM_LockAnchor(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    World world;
    const std::string top = tree(world.store, objects);
    int runs = 0;
    world.api.clearCalls();
    for (auto _ : state) {
        PlainWalk walk(world.api, false);
        walk.recurse(top.c_str(), QD_API_Object());
        ++runs;
    }
    report(state, world.api, objects, runs);
}

// Each run removes a fresh tree; building it is not timed, nor counted.
void removeRuns(benchmark::State& state, bool throughLayer) {
    const int objects = static_cast<int>(state.range(0));
    World world;
    QD_DC_API layer(&world.api, false, false);
    size_t requests = 0;
    int runs = 0;
    bool removed = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string top = tree(world.store, objects);
        world.api.clearCalls();
        state.ResumeTiming();
        if (throughLayer) {
            QD_API_remove_In in;
            in.objectIdentifier = top.c_str();
            in.parentIdentifier = world.store.root().c_str();
            benchmark::DoNotOptimize(layer.remove(in));
        } else {
            PlainWalk walk(world.api, true);
            walk.recurse(top.c_str(), QD_API_Object());
            QD_API_Object root;
            root.insert(QD_API_Attribute("GOid", world.store.root().c_str()));
            QD_API_Object collection;
            collection.insert(QD_API_Attribute("GOid", top.c_str()));
            removeFrom(world.api, root, collection);
        }
        state.PauseTiming();
        requests += world.api.calls().size();
        removed = removed && world.store.size() == 1;
        state.ResumeTiming();
        ++runs;
    }
    if (!removed) state.SkipWithError("the tree was not removed");
    state.counters["objects"] = objects;
    state.counters["requests/object"] =
        static_cast<double>(requests) / (static_cast<double>(objects) * runs);
    state.SetItemsProcessed(static_cast<int64_t>(objects) * runs);
}

void BM_RemoveThroughLayer(benchmark::State& state) {
    removeRuns(state, true);
}

void BM_RemoveAnchor(benchmark::State& state) {
    removeRuns(state, false);
}

}  // namespace

BENCHMARK(BM_LockThroughLayer)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockAnchor)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveThroughLayer)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAnchor)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
