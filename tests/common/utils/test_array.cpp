/*
 * Checks Array through its results: contents, count and capacity after growing, inserting,
 * removing, copying, moving, comparing and sorting. Most tests build their input with a helper
 * that appends one value at a time, then read it back as a plain vector to compare with the
 * expected one. Capacity is checked as closely as content, because it shows which path ran: single
 * additions double it, while copies and array appends fit it to the count. Each test makes its own
 * arrays, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/utils/array.h"
#include "common/utils/smartptr.h"

namespace {

// A small value type; its default value is 0.
struct Item {
    int value = 0;
    Item() = default;
    // Left implicit so that the tests can pass a bare int where an Item is wanted, as in
    // a.append(v) or a.insert(0, 9).
    Item(int v) : value(v) {}
    bool operator==(const Item& o) const { return value == o.value; }
    bool operator<(const Item& o) const { return value < o.value; }
};

// Equal under == and <, yet distinguishable by its tag, to see which of two
// equal elements goes first.
struct Keyed {
    int key = 0;
    char tag = 0;
    bool operator==(const Keyed& o) const { return key == o.key; }
    bool operator<(const Keyed& o) const { return key < o.key; }
};

// Reports its own destruction through an outside counter, so a test can tell the moment the last
// reference went away.
class Counted : public RefCountedMTSafe {
  public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

  private:
    // Not owned; the counter has to outlive every object that points to it, so the tests declare
    // it before the array.
    int* destroyed_;
};

// Appends one by one, so the result has the doubled capacity and not the exact one: three values
// give capacity 4, five give 8. Several tests below depend on that spare room.
Array<Item> make(std::initializer_list<int> values) {
    Array<Item> a;
    for (int v : values) a.append(v);
    return a;
}

// Stops at count(), so slots that are allocated but unused never show up in a comparison.
std::vector<int> values(const Array<Item>& a) {
    std::vector<int> out;
    for (int i = 0; i < a.count(); ++i) out.push_back(a[i].value);
    return out;
}

// Exposes the protected workers.
class OpenArray : public Array<Item> {
  public:
    using Array<Item>::adopt_;
    using Array<Item>::copy_;
};

}  // namespace

// Three appends take the capacity through 1, 2 and 4; the fourth fits, and the fifth doubles it to
// 8.
TEST(Array, CapacityStartsAtOneAndDoubles) {
    struct Case {
        int appends;
        int capacity;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{4, 4}, Case{5, 8},
                   Case{9, 16}, Case{1000, 1024}}) {
        Array<Item> a;
        for (int i = 0; i < c.appends; ++i) a.append(i);
        EXPECT_EQ(a.count(), c.appends);
        EXPECT_EQ(a.capacity(), c.capacity) << c.appends << " appends";
    }
    // Inserting at the front goes through the same growth, and each new element pushes the earlier
    // ones back, hence the reversed order.
    Array<Item> viaInsert;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(viaInsert.insert(0, i));
    EXPECT_EQ(viaInsert.capacity(), 4);
    EXPECT_EQ(values(viaInsert), (std::vector<int>{2, 1, 0}));
}

TEST(Array, AppendOfOwnElementSurvivesGrowth) {
    Array<Item> a = make({7});
    a.append(a[0]);  // full: the storage moves while the argument points into it
    // Count and capacity are both 2 here, so this append moves the storage too, to capacity 4.
    a.append(a[1]);
    EXPECT_EQ(values(a), (std::vector<int>{7, 7, 7}));
    a.insert(0, a[2]);  // full again
    EXPECT_EQ(values(a), (std::vector<int>{7, 7, 7, 7}));
}

// Valid positions run from 0 to the count inclusive: with three elements, index 3 adds at the end,
// while 4 and -1 return false and leave the array as it was.
TEST(Array, InsertChecksItsIndex) {
    struct Case {
        int index;
        bool ok;
        std::vector<int> result;
    };
    for (const Case& c :
         {Case{0, true, {9, 1, 2, 3}}, Case{1, true, {1, 9, 2, 3}}, Case{3, true, {1, 2, 3, 9}},
          Case{4, false, {1, 2, 3}}, Case{-1, false, {1, 2, 3}}}) {
        Array<Item> a = make({1, 2, 3});
        EXPECT_EQ(a.insert(c.index, 9), c.ok) << c.index;
        EXPECT_EQ(values(a), c.result) << c.index;
    }
}

TEST(Array, RemoveAtResetsVacatedSlotAndKeepsCapacity) {
    Array<Item> a = make({1, 2, 3});
    EXPECT_FALSE(a.removeAt(3));
    EXPECT_FALSE(a.removeAt(-1));
    EXPECT_TRUE(a.removeAt(0));
    EXPECT_EQ(values(a), (std::vector<int>{2, 3}));
    // Slot 2 is past the count of 2 but within the capacity of 4, so it can still be read. It must
    // hold the default value, not a leftover 3.
    EXPECT_EQ(a[2].value, 0);
    EXPECT_TRUE(a.removeAt(1));
    EXPECT_EQ(values(a), (std::vector<int>{2}));
    EXPECT_EQ(a[1].value, 0);
    EXPECT_EQ(a.capacity(), 4);
}

TEST(Array, RemovedSmartPointerIsReleased) {
    int destroyed = 0;
    Array<SmartPtr<Counted>> a;
    a.append(new Counted(&destroyed));
    a.append(new Counted(&destroyed));
    ASSERT_TRUE(a.removeAt(1));  // the vacated slot must not keep the object
    EXPECT_EQ(destroyed, 1);
    SmartPtr<Counted> first;
    ASSERT_TRUE(a.removeFirst(first));
    // The object is handed over, not destroyed, and the array keeps no reference in the slot it
    // left; otherwise the refcount would be 2.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(first->refcount(), 1);
    first = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(Array, RemoveFirst) {
    Array<Item> a = make({4, 5});
    Item out(-1);
    EXPECT_TRUE(a.removeFirst(out));
    EXPECT_EQ(out.value, 4);
    EXPECT_EQ(values(a), (std::vector<int>{5}));
    Array<Item> empty;
    // The -1 differs from Item's default of 0, so a failed call that reset its output would be
    // noticed.
    Item untouched(-1);
    EXPECT_FALSE(empty.removeFirst(untouched));
    EXPECT_EQ(untouched.value, -1);
}

TEST(Array, AssignmentCopiesExactlyTheCount) {
    Array<Item> source = make({1, 2, 3, 4, 5});
    // Five appends gave capacity 8; two removals leave a count of 3 with unused slots, so copying
    // the capacity and copying the count give different results.
    source.removeAt(4);
    source.removeAt(3);
    ASSERT_EQ(source.count(), 3);
    ASSERT_EQ(source.capacity(), 8);
    Array<Item> copy = make({9});
    copy = source;
    EXPECT_EQ(values(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(copy.capacity(), 3);
    Array<Item> constructed(source);
    EXPECT_EQ(constructed.capacity(), 3);

    // Self-assignment has to be a no-op: an actual copy would have cut the capacity from 8 to 3.
    Array<Item>& alias = source;
    source = alias;
    EXPECT_EQ(values(source), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source.capacity(), 8);

    copy = Array<Item>();
    EXPECT_EQ(copy.count(), 0);
    EXPECT_EQ(copy.capacity(), 0);
}

// A negative start moves to 0 without shortening n, so -4 with n 2 gives {0, 1}. A range running
// past the end is cut, so 2 with n 10 gives {2, 3, 4}; a start at the count or an n of zero or
// less gives nothing.
TEST(Array, CopyCutsRangeToWhatExists) {
    const Array<Item> five = make({0, 1, 2, 3, 4});
    struct Case {
        int start;
        int n;
        std::vector<int> result;
    };
    for (const Case& c : {Case{2, 10, {2, 3, 4}}, Case{5, 1, {}}, Case{-4, 2, {0, 1}},
                          Case{1, 0, {}}, Case{1, -3, {}}, Case{0, 5, {0, 1, 2, 3, 4}}}) {
        Array<Item> ranged(five, c.start, c.n);
        EXPECT_EQ(values(ranged), c.result) << c.start << "," << c.n;
        EXPECT_EQ(ranged.capacity(), static_cast<int>(c.result.size()));
        Array<Item> assigned = make({7, 7});
        assigned.assign(five, c.start, c.n);
        EXPECT_EQ(values(assigned), c.result) << c.start << "," << c.n;
    }
    // Source and destination are the same array, so the wanted range must survive until it has
    // been copied.
    Array<Item> self = make({0, 1, 2, 3});
    self.assign(self, 1, 2);
    EXPECT_EQ(values(self), (std::vector<int>{1, 2}));
}

TEST(Array, AppendingArrays) {
    Array<Item> a = make({1, 2});
    // The right side is the array being grown, so its count must be taken before it changes: 2 + 2
    // elements, not an endless append.
    a += a;
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(a.capacity(), 4);
    Array<Item> empty;
    a += empty;
    EXPECT_EQ(a.count(), 4);
    empty += a;
    EXPECT_EQ(values(empty), values(a));
    EXPECT_EQ(empty.capacity(), 4);
    Array<Item> both;
    both += Array<Item>();
    EXPECT_EQ(both.capacity(), 0);
    Array<Item> three = make({1, 2, 3});  // capacity 4
    // Five elements do not fit in 4, and the storage grows to exactly 5, not to the 8 that single
    // appends would give.
    three += make({4, 5});
    EXPECT_EQ(values(three), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(three.capacity(), 5);
}

// The first differing element decides, so {2} is not less than {1, 9} although it is shorter. If
// one array is a prefix of the other, the shorter one is less.
TEST(Array, Comparisons) {
    struct Case {
        std::vector<int> a, b;
        bool equal, less;
    };
    for (const Case& c :
         {Case{{1, 2}, {1, 3}, false, true}, Case{{1, 3}, {1, 2}, false, false},
          Case{{1, 2}, {1, 2, 0}, false, true}, Case{{1, 2, 0}, {1, 2}, false, false},
          Case{{1, 2}, {1, 2}, true, false}, Case{{}, {}, true, false}, Case{{}, {0}, false, true},
          Case{{2}, {1, 9}, false, false}}) {
        Array<Item> a, b;
        for (int v : c.a) a.append(v);
        for (int v : c.b) b.append(v);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a < b, c.less);
    }
}

TEST(Array, SortKeepsDuplicatesAndLeavesIncreasingArraysAlone) {
    struct Case {
        std::vector<int> in, out;
    };
    for (const Case& c : {Case{{3, 1, 2, 1}, {1, 1, 2, 3}}, Case{{1, 2, 3}, {1, 2, 3}},
                          Case{{2, 1}, {1, 2}}, Case{{}, {}}, Case{{5}, {5}},
                          Case{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                          Case{{2, 2, 2}, {2, 2, 2}}, Case{{1, 3, 2, 3, 1}, {1, 1, 2, 3, 3}}}) {
        Array<Item> a;
        for (int v : c.in) a.append(v);
        a.sort();
        EXPECT_EQ(values(a), c.out);
        EXPECT_EQ(a.count(), static_cast<int>(c.in.size()));
    }
}

TEST(Array, SortTieTakesSecondHalfFirst) {
    // [x1, y, x2]: halves [x1, y] and [x2]; on the tie x2 goes before x1.
    Array<Keyed> a;
    a.append({1, 'a'});
    a.append({2, 'b'});
    a.append({1, 'c'});
    a.sort();
    ASSERT_EQ(a.count(), 3);
    EXPECT_EQ(a[0].tag, 'c');
    EXPECT_EQ(a[1].tag, 'a');
    EXPECT_EQ(a[2].tag, 'b');
    // Within a pair, equal elements keep their order.
    Array<Keyed> pair;
    pair.append({1, 'a'});
    pair.append({1, 'b'});
    pair.sort();
    EXPECT_EQ(pair[0].tag, 'a');
}

TEST(Array, AdoptTakesStorageWithItsCapacity) {
    OpenArray a;
    a.append(1);
    // The vector's size of 6 becomes the capacity; only the first 3 elements count as used.
    std::vector<Item> storage{5, 6, 7, 0, 0, 0};
    a.adopt_(3, std::move(storage));
    EXPECT_EQ(values(a), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(a.capacity(), 6);
    a.adopt_(2, std::vector<Item>{});  // capacity is at least the count
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.capacity(), 2);
    a.adopt_(0, std::vector<Item>{});
    EXPECT_EQ(a.capacity(), 0);
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
}

TEST(Array, MoveTransfersStorage) {
    Array<Item> a = make({1, 2, 3});
    Array<Item> b(std::move(a));
    EXPECT_EQ(values(b), (std::vector<int>{1, 2, 3}));
    // The capacity of 4 came along with the storage; a copy would have had 3.
    EXPECT_EQ(b.capacity(), 4);
    EXPECT_EQ(a.count(), 0);  // NOLINT: a moved-from array is empty
    a = std::move(b);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
}

// Room made ahead keeps the elements in order; adding up to it moves none
// (the storage stays where it is), and a smaller count changes nothing.
TEST(Array, ReserveMakesRoomWithoutMovingLaterAdditions) {
    Array<std::string> array;
    array.append("a");
    array.append("b");
    array.reserve(5);
    EXPECT_EQ(array.capacity(), 5);
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array[0], "a");
    EXPECT_EQ(array[1], "b");
    // Three more additions bring the count from 2 to 5, exactly the reserved room, so this address
    // must still hold after them.
    const std::string* storage = array.begin();
    array.append("c");
    array.insert(0, std::string("z"));
    array.append("d");
    EXPECT_EQ(array.begin(), storage);
    EXPECT_EQ(array.capacity(), 5);
    array.reserve(3);
    EXPECT_EQ(array.capacity(), 5);
    std::string all;
    for (const std::string& element : array) all += element;
    EXPECT_EQ(all, "zabcd");
    array.append("e");  // one past the room: it grows
    EXPECT_GT(array.capacity(), 5);
    EXPECT_EQ(array.count(), 6);
}
