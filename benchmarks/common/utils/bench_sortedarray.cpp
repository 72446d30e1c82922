// SortedArray against the usual std::vector idioms, over growing sizes, with
// the fitted complexity: inserting one element at a time (random and
// ascending order), building from unsorted storage in one go, and set union.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "common/utils/sortedarray.h"

namespace {

// The size is also the seed, so a given n yields the same sequence in every run and for either
// container. Values span the full 32 bits, so negative ones occur, and duplicates can too.
std::vector<int32_t> randomValues(int64_t n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (auto& value : values) value = static_cast<int32_t>(random());
    return values;
}

// Even numbers from 0, strictly rising, so each value belongs behind all earlier ones. At the
// largest size, 65536, the last is 131070, well inside int32_t.
std::vector<int32_t> ascendingValues(int64_t n) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(2 * i);
    return values;
}

void insertIntoSortedArray(benchmark::State& state, const std::vector<int32_t>& values) {
    for (auto _ : state) {
        // A set kept between rounds would already hold the values from the second round on.
        // Construction and growth are therefore timed, while the input was built before the loop.
        SortedArray<int32_t> set;
        for (int32_t value : values) set.insert(value);
        benchmark::DoNotOptimize(set.count());
    }
    state.SetComplexityN(state.range(0));
}

void insertIntoVector(benchmark::State& state, const std::vector<int32_t>& values) {
    for (auto _ : state) {
        std::vector<int32_t> set;
        for (int32_t value : values) {
            // lower_bound yields the first element not less than value. With 2, 4, 6 stored, 4
            // finds itself and is skipped, while 5 finds 6 and goes in before it. The end test
            // must come first, because end() can't be dereferenced.
            auto place = std::lower_bound(set.begin(), set.end(), value);
            if (place == set.end() || *place != value) set.insert(place, value);
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_SortedArrayInsertRandom(benchmark::State& state) {
    insertIntoSortedArray(state, randomValues(state.range(0)));
}
void BM_VectorLowerBoundInsertRandom(benchmark::State& state) {
    insertIntoVector(state, randomValues(state.range(0)));
}
void BM_SortedArrayInsertAscending(benchmark::State& state) {
    insertIntoSortedArray(state, ascendingValues(state.range(0)));
}
void BM_VectorLowerBoundInsertAscending(benchmark::State& state) {
    insertIntoVector(state, ascendingValues(state.range(0)));
}

void BM_SortedArrayAdopt(benchmark::State& state) {
    const auto values = randomValues(state.range(0));
    for (auto _ : state) {
        SortedArray<int32_t> set;
        // The storage is given away below, so each round needs its own copy of the input; the
        // copying is timed, as it is in BM_VectorSortUnique.
        std::vector<int32_t> storage(values);
        set.adopt_(static_cast<int>(storage.size()), std::move(storage));
        benchmark::DoNotOptimize(set.count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_VectorSortUnique(benchmark::State& state) {
    const auto values = randomValues(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> set(values);
        std::sort(set.begin(), set.end());
        // unique drops only equal neighbours, hence the sort: 3, 1, 3 becomes 1, 3, 3, then 1, 3
        // plus a leftover tail that erase cuts off.
        set.erase(std::unique(set.begin(), set.end()), set.end());
        benchmark::DoNotOptimize(set.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_SortedArrayUnite(benchmark::State& state) {
    SortedArray<int32_t> left, right;
    const auto leftValues = randomValues(state.range(0));
    // One more element also means another seed; with the same size the right side would equal the
    // left.
    const auto rightValues = randomValues(state.range(0) + 1);
    left.adopt_(static_cast<int>(leftValues.size()), std::vector<int32_t>(leftValues));
    right.adopt_(static_cast<int>(rightValues.size()), std::vector<int32_t>(rightValues));
    for (auto _ : state) {
        SortedArray<int32_t> united(left);
        united.unite(right);
        benchmark::DoNotOptimize(united.count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_VectorSetUnion(benchmark::State& state) {
    auto left = randomValues(state.range(0));
    auto right = randomValues(state.range(0) + 1);
    // set_union requires sorted ranges; sorting ahead of the loop keeps that cost out of the time.
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    for (auto _ : state) {
        std::vector<int32_t> united;
        // Enough room even if no value is shared, so back_inserter never causes a reallocation.
        united.reserve(left.size() + right.size());
        std::set_union(left.begin(), left.end(), right.begin(), right.end(),
                       std::back_inserter(united));
        benchmark::DoNotOptimize(united.size());
    }
    state.SetComplexityN(state.range(0));
}

// With the multiplier 4 the sizes are 1024, 4096, 16384 and 65536. Complexity() without an
// argument lets the library choose the best-fitting curve.
constexpr int64_t kSmallest = 1 << 10;
constexpr int64_t kLargest = 1 << 16;

BENCHMARK(BM_SortedArrayInsertRandom)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_VectorLowerBoundInsertRandom)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_SortedArrayInsertAscending)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_VectorLowerBoundInsertAscending)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_SortedArrayAdopt)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_VectorSortUnique)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_SortedArrayUnite)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_VectorSetUnion)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity();

}  // namespace

BENCHMARK_MAIN();
