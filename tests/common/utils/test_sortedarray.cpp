/*
 * Checks that a sorted array and the map built on the same interface keep their elements ordered
 * and unique, whichever way they are filled. Small cases build a container from a string or an
 * entry list, apply one operation and compare the content rendered back as text; larger ones
 * replay seeded random values against std::set. Elements arrive either through insert, which
 * places each one at once, or through append and adopted storage, which need a sort before the
 * order holds. Many cases also look past the count, where unused slots must hold default values,
 * and at the capacity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/sortedarray.h"
#include "common/utils/sortedmap.h"

namespace {

using Set = SortedArray<char>;
using Map = SortedMap<char, int>;

// Inserting one at a time makes the capacity grow by doubling, which later tests rely on: two
// elements give 2, three give 4, five give 8.
Set makeSet(const std::string& elements) {
    Set set;
    for (char c : elements) set.insert(c);
    return set;
}

std::string text(const Set& set) {
    return std::string(set.begin(), set.end());
}

// The entries as "a1 b2".
std::string text(const Map& map) {
    std::string out;
    for (const auto& entry : map) {
        if (!out.empty()) out += ' ';
        // The key is a char, so adding it to a std::string joins text; added to the bare number it
        // would be arithmetic.
        out += entry.key + std::to_string(entry.value);
    }
    return out;
}

// Entries in the given order, not sorted: the input of the sorts.
Map appendAll(const std::vector<Map::Entry>& entries) {
    Map map;
    for (const auto& entry : entries) map.append(entry);
    return map;
}

TEST(SortedArrayTest, FindGivesTheIndexOrTheInsertionPoint) {
    struct Case {
        std::string elements;
        char probe;
        bool found;
        int index;
    };
    const Case cases[] = {
        {"", 'a', false, 0},       {"bd", 'a', false, 0},      {"bd", 'b', true, 0},
        {"bd", 'c', false, 1},     {"bd", 'd', true, 1},       {"bd", 'e', false, 2},
        {"acegikm", 'm', true, 6}, {"acegikm", 'h', false, 4}, {"acegikm", 'a', true, 0},
    };
    for (const Case& c : cases) {
        Set set = makeSet(c.elements);
        // A value no search can give, so a find that leaves the index unwritten fails. For a
        // missing element the index is where it would go: 'h' in "acegikm" comes after a, c, e and
        // g, hence 4.
        int index = -99;
        EXPECT_EQ(set.find(c.probe, index), c.found) << c.elements << " " << c.probe;
        EXPECT_EQ(index, c.index) << c.elements << " " << c.probe;
        EXPECT_EQ(set.contains(c.probe), c.found);
    }
}

TEST(SortedArrayTest, InsertKeepsOrderAndRefusesDuplicates) {
    Set set;
    EXPECT_TRUE(set.insert('m'));
    EXPECT_TRUE(set.insert('c'));
    EXPECT_TRUE(set.insert('x'));
    EXPECT_TRUE(set.insert('d'));
    EXPECT_FALSE(set.insert('c'));
    EXPECT_EQ(text(set), "cdmx");
    // The array is full at four when the second 'c' is refused, so this also shows that a refused
    // duplicate does not grow the storage. The fifth element then doubles it.
    EXPECT_EQ(set.capacity(), 4);
    EXPECT_TRUE(set.insert('a'));
    EXPECT_EQ(set.capacity(), 8);
    EXPECT_EQ(text(set), "acdmx");
}

TEST(SortedArrayTest, RandomInsertionsMatchAnOrderedSet) {
    // The fixed seed makes each run repeat the same sequence. Drawing 3000 values from only 1000
    // makes repeats certain, and every third round tries a removal that may or may not find its
    // value.
    std::mt19937 random(12345);
    SortedArray<int> sorted;
    std::set<int> reference;
    for (int i = 0; i < 3000; ++i) {
        int value = static_cast<int>(random() % 1000);
        EXPECT_EQ(sorted.insert(value), reference.insert(value).second);
        if (i % 3 == 0) {
            int gone = static_cast<int>(random() % 1000);
            EXPECT_EQ(sorted.remove(gone), reference.erase(gone) == 1);
        }
    }
    EXPECT_EQ(std::vector<int>(sorted.begin(), sorted.end()),
              std::vector<int>(reference.begin(), reference.end()));
}

TEST(SortedArrayTest, RemoveTakesOutOnlyPresentElements) {
    Set set = makeSet("abc");
    EXPECT_FALSE(set.remove('z'));
    EXPECT_EQ(text(set), "abc");
    EXPECT_TRUE(set.remove('b'));
    EXPECT_EQ(text(set), "ac");
    EXPECT_EQ(set[2], '\0');  // the vacated slot holds the default value
    EXPECT_EQ(set.capacity(), 4);
}

TEST(SortedArrayTest, AdoptSortsOnceAndDropsDuplicates) {
    Set set;
    // The first argument is the number of used slots. Four go in, the second 'a' is dropped, and
    // slot 3 must then be reset although it lies within the capacity.
    set.adopt_(4, std::vector<char>{'c', 'a', 'b', 'a'});
    EXPECT_EQ(text(set), "abc");
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(set.capacity(), 4);
    EXPECT_EQ(set[3], '\0');

    // Spare capacity beyond the used slots is kept.
    std::vector<char> storage(10);
    storage[0] = 'q';
    storage[1] = 'p';
    // Only the two slots set above count as used. Passing 10 would take the eight zero characters
    // for elements and sort one of them to the front.
    set.adopt_(2, std::move(storage));
    EXPECT_EQ(text(set), "pq");
    EXPECT_EQ(set.capacity(), 10);
}

TEST(SortedArrayTest, SortIfNeededRepairsOutOfOrderAppends) {
    struct Case {
        std::string appended;
        std::string sorted;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {"abc", "abc"},
        {"ba", "ab"},
        {"aa", "a"},
        {"cba", "abc"},
        {"abca", "abc"},
        {"zzzz", "z"},
        {"dcbadcba", "abcd"},
        {"hello world", " dehlorw"},
    };
    for (const Case& c : cases) {
        Set set;
        for (char ch : c.appended) set.append(ch);
        // The appends leave the order as given, so the text may be compared only after this call.
        set.sortIfNeeded_();
        EXPECT_EQ(text(set), c.sorted) << c.appended;
        for (int i = set.count(); i < set.capacity(); ++i) EXPECT_EQ(set[i], '\0') << c.appended;
    }
}

TEST(SortedArrayTest, LargeAdoptMatchesAnOrderedSet) {
    std::mt19937 random(99);
    std::vector<int> storage;
    for (int i = 0; i < 5000; ++i) storage.push_back(static_cast<int>(random() % 2000));
    // The reference copies the values, so it must be built before the storage is moved away.
    std::set<int> reference(storage.begin(), storage.end());
    SortedArray<int> sorted;
    sorted.adopt_(5000, std::move(storage));
    EXPECT_EQ(std::vector<int>(sorted.begin(), sorted.end()),
              std::vector<int>(reference.begin(), reference.end()));
    EXPECT_EQ(sorted.capacity(), 5000);
}

// Entries compare by key alone, so the value shows which of several equal entries was kept; a set
// of plain characters could not tell.
TEST(SortedArrayTest, MergeSortDecidesWhichOfEqualEntriesSurvives) {
    struct Case {
        std::vector<Map::Entry> input;
        std::string result;
    };
    // Four equal keys: the pairs 1,2 and 3,4 leave 1 and 3, and the merge of the halves keeps the
    // later, 3. With five, the result 4 fits a left half of three and a right half of 4,5, which
    // leaves 4; a right half of three would have left 5.
    const Case cases[] = {
        {{{'k', 1}, {'k', 2}}, "k1"},            // of a pair, the first
        {{{'k', 1}, {'k', 2}, {'k', 3}}, "k3"},  // across halves, the later
        {{{'k', 1}, {'k', 2}, {'k', 3}, {'k', 4}}, "k3"},
        {{{'k', 1}, {'k', 2}, {'k', 3}, {'k', 4}, {'k', 5}}, "k4"},
        {{{'b', 1}, {'a', 2}, {'b', 3}, {'a', 4}}, "a4 b3"},
        {{{'c', 1}, {'a', 2}, {'b', 3}}, "a2 b3 c1"},
    };
    for (const Case& c : cases) {
        Map map = appendAll(c.input);
        map.sortIfNeeded_();
        EXPECT_EQ(text(map), c.result);
    }
}

TEST(SortedArrayTest, MergeSortResetsTheSlotsItFrees) {
    std::vector<Map::Entry> storage = {{'b', 1}, {'a', 2}, {'b', 3}, {'a', 4}};
    // Works on bare storage and returns how many entries survive. Here a4 and b3 remain in front,
    // and the two slots behind them go back to the default entry.
    EXPECT_EQ(Map::mergeSort_(storage.data(), 4), 2);
    EXPECT_EQ(storage[2].key, '\0');
    EXPECT_EQ(storage[2].value, 0);
    EXPECT_EQ(storage[3].value, 0);
    EXPECT_EQ(Map::mergeSort_(storage.data(), 0), 0);
}

TEST(SortedArrayTest, SetOperations) {
    enum Op { Unite, Intersect, Subtract };
    struct Case {
        std::string left;
        Op op;
        std::string right;
        std::string result;
    };
    const Case cases[] = {
        {"ac", Unite, "bcd", "abcd"},     {"", Unite, "", ""},
        {"", Unite, "ab", "ab"},          {"ab", Unite, "", "ab"},
        {"ace", Unite, "bdf", "abcdef"},  {"abc", Intersect, "bcd", "bc"},
        {"abc", Intersect, "", ""},       {"", Intersect, "abc", ""},
        {"aceg", Intersect, "bdfg", "g"}, {"abc", Subtract, "b", "ac"},
        {"abc", Subtract, "abc", ""},     {"abc", Subtract, "", "abc"},
        {"bcd", Subtract, "abxyz", "cd"}, {"abcdef", Subtract, "ace", "bdf"},
    };
    for (const Case& c : cases) {
        Set left = makeSet(c.left);
        const Set right = makeSet(c.right);
        switch (c.op) {
            case Unite:
                left.unite(right);
                break;
            case Intersect:
                left.intersect(right);
                break;
            case Subtract:
                left.subtract(right);
                break;
        }
        // The operation prints as its number: op0 unites, op1 intersects, op2 subtracts.
        EXPECT_EQ(text(left), c.result) << c.left << " op" << c.op << " " << c.right;
        for (int i = left.count(); i < left.capacity(); ++i) {
            EXPECT_EQ(left[i], '\0') << c.left << " op" << c.op << " " << c.right;
        }
    }
}

TEST(SortedArrayTest, SetOperationsSizeTheirStorageAsDocumented) {
    Set left = makeSet("ac");  // capacity 2
    left.unite(makeSet("bcd"));
    // The sum of the counts, 2 + 3, not of the capacities, 2 + 4. The result has only four
    // elements, as 'c' is shared, so one slot stays spare.
    EXPECT_EQ(left.capacity(), 5);  // room for both inputs

    Set empty;
    empty.unite(Set());
    EXPECT_EQ(empty.capacity(), 0);

    Set kept = makeSet("abc");  // capacity 4
    kept.intersect(makeSet("bcd"));
    EXPECT_EQ(kept.capacity(), 4);
    kept.subtract(makeSet("b"));
    EXPECT_EQ(kept.capacity(), 4);
    EXPECT_EQ(text(kept), "c");
}

// The argument is the very object being changed, so no operation may spoil elements it has still
// to read. Subtraction comes last because it empties the set.
TEST(SortedArrayTest, SetOperationsWithItself) {
    Set set = makeSet("abc");
    set.unite(set);
    EXPECT_EQ(text(set), "abc");
    set.intersect(set);
    EXPECT_EQ(text(set), "abc");
    set.subtract(set);
    EXPECT_EQ(text(set), "");
}

TEST(SortedArrayTest, CopiesAndRanges) {
    Set source = makeSet("abcde");  // capacity 8
    Set copy(source);
    EXPECT_EQ(copy, source);
    // A copy takes room for the elements only, not the spare slots of its source.
    EXPECT_EQ(copy.capacity(), 5);

    EXPECT_EQ(text(Set(source, 1, 3)), "bcd");
    EXPECT_EQ(text(Set(source, 3, 10)), "de");
    // The arguments are a start and a length. A negative start counts as 0 and the length stays
    // whole, giving "ab"; a length past the end is cut, and a start at the count gives an empty
    // set.
    EXPECT_EQ(text(Set(source, -4, 2)), "ab");
    EXPECT_EQ(text(Set(source, 5, 1)), "");

    Set assigned = makeSet("xyz");
    assigned.assign(source, 2, 2);
    EXPECT_EQ(text(assigned), "cd");

    Set& self = copy;
    copy = self;
    EXPECT_EQ(text(copy), "abcde");
    EXPECT_NE(makeSet("ab"), makeSet("abc"));
}

TEST(SortedArrayTest, PrintWritesEachElementAndABlank) {
    SortedArray<std::string> names;
    names.insert("beta");
    names.insert("alpha");
    std::ostringstream out;
    names.print(out);
    EXPECT_EQ(out.str(), "alpha beta \n");
}

// An element that holds a share of a resource, to see that the containers
// let go of what they drop.
struct Holder {
    int key = 0;
    std::shared_ptr<int> share;
    // Both comparisons ignore the share, so a Holder with the same key and no share finds or
    // removes one that has it.
    bool operator==(const Holder& other) const { return key == other.key; }
    bool operator<(const Holder& other) const { return key < other.key; }
};

TEST(SortedArrayTest, DroppedElementsReleaseWhatTheyHold) {
    auto resource = std::make_shared<int>(0);
    SortedArray<Holder> set;
    for (int key = 0; key < 6; ++key) set.insert(Holder{key, resource});
    // One for the local pointer and one for each of the six elements. A higher count would mean
    // that storage left behind by growth still held copies.
    EXPECT_EQ(resource.use_count(), 7);

    set.remove(Holder{0, nullptr});
    EXPECT_EQ(resource.use_count(), 6);

    SortedArray<Holder> odd;
    for (int key : {1, 3, 5}) odd.insert(Holder{key, nullptr});
    set.subtract(odd);  // leaves 2 and 4
    // The local pointer plus keys 2 and 4. The intersection below has no key in common, so only
    // the local pointer remains.
    EXPECT_EQ(resource.use_count(), 3);
    set.intersect(odd);
    EXPECT_EQ(resource.use_count(), 1);

    SortedArray<Holder> unsorted;
    for (int key : {3, 1, 3, 3}) unsorted.append(Holder{key, resource});
    // Four appended shares become two, for keys 1 and 3; the dropped duplicates must let go of
    // theirs even though their slots stay allocated.
    unsorted.sortIfNeeded_();
    EXPECT_EQ(unsorted.count(), 2);
    EXPECT_EQ(resource.use_count(), 3);
}

TEST(SortedMapTest, LookupsByKey) {
    Map map;
    EXPECT_TRUE(map.insert('m', 1));
    EXPECT_TRUE(map.insert('c', 2));
    EXPECT_FALSE(map.insert('m', 3));  // the old value stays
    EXPECT_EQ(text(map), "c2 m1");

    int index = -1;
    EXPECT_TRUE(map.find('m', index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(map.find('d', index));
    // The insertion point of 'd', between 'c' at 0 and 'm' at 1.
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(map.find(Map::Entry{'c', 999}, index));  // the value is ignored
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(map.contains('c'));
    EXPECT_FALSE(map.contains('z'));

    // The index is still 0, from the search for 'c'. Changing a value in place is harmless to the
    // order; changing a key would not be.
    map[index].value = 7;
    EXPECT_FALSE(map.remove('z'));
    EXPECT_TRUE(map.remove('m'));
    EXPECT_EQ(text(map), "c7");
}

// Since equal maps may differ in their values, tests that care about values compare the text
// instead.
TEST(SortedMapTest, EqualityLooksAtKeysOnly) {
    Map a;
    Map b;
    a.insert('x', 1);
    b.insert('x', 2);
    EXPECT_TRUE(a == b);
    b.insert('y', 2);
    EXPECT_FALSE(a == b);
}

TEST(SortedMapTest, SetOperationsKeepThisMapsValues) {
    Map left;
    left.insert('a', 1);
    left.insert('b', 1);
    left.insert('c', 1);
    Map right;
    right.insert('b', 2);
    right.insert('d', 2);

    // Each operation changes the map it is called on, so each starts from a fresh copy of the left
    // map. Key 'b' is in both and keeps the value 1; 'd' can only bring its own 2.
    Map united = left;
    united.unite(right);
    EXPECT_EQ(text(united), "a1 b1 c1 d2");

    Map common = left;
    common.intersect(right);
    EXPECT_EQ(text(common), "b1");

    Map rest = left;
    rest.subtract(right);
    EXPECT_EQ(text(rest), "a1 c1");
}

}  // namespace
