// The collections of a heap full of live data: a failure that goes on (a
// loop that fails to allocate and catches it, turn after turn) collects
// less and less often, so that collecting takes little of its time. The
// tests count collections (the context's collection observer) over a
// number of turns, not over a time: a busy machine slows the turns and the
// collections alike, and the count stays what it is.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "support/engine_fixture.h"

namespace {

// The collections begun since the context was made; one context at a time.
int collectionsBegun = 0;

void countCollection(JSContext*, bool begins) {
    if (begins) ++collectionsBegun;
}

bool collections(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(collectionsBegun);
    return true;
}

// What the script counted, handed over as numbers: at the limit, making an
// object to hold them would fail.
struct Counts {
    int turns = -1;
    int failures = -1;
    int collections = -1;
} counts;

bool counted(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() != 3 || !args[0].isInt32() || !args[1].isInt32() || !args[2].isInt32())
        return false;
    counts = {args[0].toInt32(), args[1].toInt32(), args[2].toInt32()};
    args.rval().setUndefined();
    return true;
}

class HeapLimitCollectionsTest : public qdtest::EngineFixture {
  protected:
    // Small, so that a collection of the full heap takes a millisecond or
    // two, and a failure of a second or two sees many of its pauses.
    static constexpr uint32_t HEAP_BYTES = 4 * 1024 * 1024;

    void SetUp() override {
        startEngine(HEAP_BYTES);
        collectionsBegun = 0;
        counts = Counts();
        jse::setGCObserver(cx, countCollection);
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "collections", collections, 0, 0));
        ASSERT_TRUE(JS_DefineFunction(cx, *global, "counted", counted, 3, 0));
    }
};

// The script fills the heap with strings it keeps, then tries TURNS times
// to make an object, nearly always failing and catching it (about a second
// on a quiet machine), and counts the collections made meanwhile; it stops
// early at CAP of them, so that a failure that collects at every pause ends
// the test soon. Each collection that freed nothing doubles the pause before
// the next: over the turns they are about log2 of the failure's length over
// the first pause (a few times one collection's), a dozen, with the
// engine's own once every GIVE_UP_SECONDS. Pauses that never grew would
// have collecting take a fifth of the failure's time: hundreds.
TEST_F(HeapLimitCollectionsTest, ALongFutileFailureCollectsLessAndLessOften) {
    constexpr int TURNS = 1000000;
    constexpr int CAP = 100;
    constexpr int MOST_COLLECTIONS = 30;
    const std::string script =
        "var keep = [];\n"
        "try { for (;;) keep.push('k' + keep.length); } catch (e) { }\n"
        "var before = collections(), turn = 0, failures = 0;\n"
        "for (; turn < " +
        std::to_string(TURNS) + " && collections() - before < " + std::to_string(CAP) +
        "; turn++)\n"
        "  try { keep.push({}); } catch (e) { failures++; }\n"
        "counted(turn, failures, collections() - before);\n";
    ASSERT_TRUE(run(script)) << reportTexts();
    EXPECT_GT(counts.failures, TURNS / 2) << "the heap was not full: " << counts.failures
                                          << " failures in " << counts.turns << " turns";
    EXPECT_LT(counts.collections, MOST_COLLECTIONS)
        << "the failure kept collecting: " << counts.collections << " collections in "
        << counts.turns << " of " << TURNS << " turns (the loop stops at " << CAP << ")";
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

}  // namespace
