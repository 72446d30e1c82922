// The per-thread storage of freed objects: a block is reused only after its
// object is gone, live objects never share one, an object is destroyed when
// deleted (not when its block is reused), a larger subclass takes the heap,
// and at most kKept blocks are kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "common/utils/blockcache.h"

namespace {

int destroyed = 0;

struct Cached {
    static void* operator new(std::size_t size) { return takeBlock<Cached>(size); }
    static void operator delete(void* block, std::size_t size) { giveBlock<Cached>(block, size); }
    virtual ~Cached() { ++destroyed; }
    long payload[5] = {1, 2, 3, 4, 5};
};

// Of another size: never served from Cached's blocks.
struct LargerCached : Cached {
    long more[7] = {};
};

int kept() {
    return blockcache::cacheOf<Cached>().count();
}

}  // namespace

TEST(BlockCache, AFreedBlockServesTheNextObjectAndLiveOnesNeverShare) {
    Cached* first = new Cached;
    void* const block = first;
    destroyed = 0;
    delete first;
    EXPECT_EQ(destroyed, 1);  // destroyed at its delete, not at the block's reuse
    const int keptAfterDelete = kept();
    EXPECT_GE(keptAfterDelete, 1);
    Cached* second = new Cached;
    EXPECT_EQ(static_cast<void*>(second), block);
    EXPECT_EQ(second->payload[4], 5);  // made afresh in the block
    EXPECT_EQ(kept(), keptAfterDelete - 1);
    Cached* third = new Cached;
    EXPECT_NE(third, second);
    delete third;
    delete second;
}

TEST(BlockCache, ALargerSubclassUsesTheHeap) {
    delete new Cached;
    const int before = kept();
    ASSERT_GE(before, 1);
    Cached* larger = new LargerCached;  // not from the cache
    EXPECT_EQ(kept(), before);
    delete larger;  // not into it
    EXPECT_EQ(kept(), before);
}

TEST(BlockCache, AtMostKKeptBlocksAreKept) {
    constexpr int kKept = blockcache::BlockCache<sizeof(Cached)>::kKept;
    for (const int live : {kKept - 1, kKept, kKept + 1, 3 * kKept}) {
        SCOPED_TRACE(live);
        const int before = kept();
        std::vector<std::unique_ptr<Cached>> objects;
        std::set<Cached*> distinct;
        for (int i = 0; i < live; ++i) {
            objects.emplace_back(new Cached);
            distinct.insert(objects.back().get());
        }
        EXPECT_EQ(distinct.size(), size_t(live));
        objects.clear();
        // The live objects took what was kept first, then the heap; all go
        // back to the cache until it is full.
        EXPECT_EQ(kept(), std::min(kKept, std::max(before - live, 0) + live));
    }
}

TEST(BlockCache, EachThreadKeepsItsOwn) {
    delete new Cached;
    const int here = kept();
    ASSERT_GE(here, 1);
    int there = -1;
    std::thread([&there] {
        there = kept();
        delete new Cached;  // kept by that thread, freed at its exit
    }).join();
    EXPECT_EQ(there, 0);
    EXPECT_EQ(kept(), here);
}
