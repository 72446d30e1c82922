#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/utils/intrusivelist.h"

namespace {

// A list element with a key; it sorts by the key and logs its destruction.
class Item : public IntrusiveListItem {
  public:
    explicit Item(int key, std::vector<int>* destroyed = nullptr)
        : key(key), destroyed_(destroyed) {}
    ~Item() override {
        if (destroyed_) destroyed_->push_back(key);
    }
    bool lessThan(const IntrusiveListItem& other) const override {
        return key < static_cast<const Item&>(other).key;
    }

    const int key;

  private:
    std::vector<int>* destroyed_;
};

// An element that keeps the default comparison, which never answers true.
class PlainItem : public IntrusiveListItem {
  public:
    explicit PlainItem(int tag) : tag(tag) {}
    const int tag;
};

template <class T>
int keyOf(const IntrusiveListItem* item) {
    if constexpr (std::is_same_v<T, Item>)
        return static_cast<const Item*>(item)->key;
    else
        return static_cast<const PlainItem*>(item)->tag;
}

// The keys from front to back, checking on the way that walking backwards
// visits the same elements and that the count matches.
template <class T = Item>
std::vector<int> keys(const IntrusiveList& list) {
    std::vector<int> forward;
    for (IntrusiveListItem* item = list.first(); item; item = item->next()) {
        forward.push_back(keyOf<T>(item));
    }
    std::vector<int> backward;
    for (IntrusiveListItem* item = list.last(); item; item = item->previous()) {
        backward.insert(backward.begin(), keyOf<T>(item));
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(static_cast<int>(forward.size()), list.count());
    return forward;
}

void fill(IntrusiveList& list, std::initializer_list<int> keys) {
    for (int key : keys) list.append(new Item(key));
}

TEST(IntrusiveListTest, EmptyListHasNoElements) {
    IntrusiveList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(IntrusiveListTest, LinkingOperationsPlaceElements) {
    IntrusiveList list;
    Item* two = new Item(2);
    list.append(two);
    list.prepend(new Item(1));
    Item* four = new Item(4);
    list.append(four);
    list.insertAfter(new Item(3), two);
    list.insertBefore(new Item(0), list.first());
    list.insertAfter(new Item(5), four);
    EXPECT_EQ(keys(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(IntrusiveListTest, InsertByIndex) {
    struct Case {
        int index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {-7, {9, 10, 11, 12}},                        // negative prepends
        {0, {9, 10, 11, 12}},                         // before the first
        {1, {10, 9, 11, 12}},  {2, {10, 11, 9, 12}},  // reached from the back
        {3, {10, 11, 12, 9}},                         // equal to the count appends
        {40, {10, 11, 12, 9}},
    };
    for (const Case& c : cases) {
        IntrusiveList list;
        fill(list, {10, 11, 12});
        list.insert(new Item(9), c.index);
        EXPECT_EQ(keys(list), c.expected) << "index " << c.index;
    }
}

TEST(IntrusiveListTest, InsertIntoEmptyListByAnyIndex) {
    for (int index : {-1, 0, 1}) {
        IntrusiveList list;
        list.insert(new Item(5), index);
        EXPECT_EQ(keys(list), (std::vector<int>{5})) << "index " << index;
    }
}

TEST(IntrusiveListTest, AtWalksFromTheNearerEnd) {
    IntrusiveList list;
    fill(list, {10, 11, 12, 13, 14});
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(list.at(i), nullptr) << i;
        EXPECT_EQ(static_cast<Item*>(list.at(i))->key, 10 + i);
    }
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(5), nullptr);
}

TEST(IntrusiveListTest, RemovalUnlinksWithoutDeleting) {
    std::vector<int> destroyed;
    IntrusiveList list;
    Item* items[4];
    for (int i = 0; i < 4; ++i) list.append(items[i] = new Item(i, &destroyed));

    list.remove(items[2]);
    EXPECT_EQ(keys(list), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(list.removeFirst(), items[0]);
    EXPECT_EQ(list.removeLast(), items[3]);
    EXPECT_EQ(keys(list), (std::vector<int>{1}));
    EXPECT_TRUE(destroyed.empty());

    delete items[0];
    delete items[2];
    delete items[3];
    EXPECT_EQ(destroyed, (std::vector<int>{0, 2, 3}));
}

TEST(IntrusiveListTest, DeleteAllDeletesEachElementOnceAndLeavesAReusableList) {
    std::vector<int> destroyed;
    IntrusiveList list;
    for (int i = 0; i < 3; ++i) list.append(new Item(i, &destroyed));
    list.deleteAll();
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(keys(list), std::vector<int>{});

    list.append(new Item(7, &destroyed));
    EXPECT_EQ(keys(list), (std::vector<int>{7}));
}

TEST(IntrusiveListTest, DestroyingTheListDeletesWhatItStillHolds) {
    std::vector<int> destroyed;
    Item* kept = new Item(1, &destroyed);
    {
        IntrusiveList list;
        list.append(kept);
        list.append(new Item(2, &destroyed));
        list.remove(kept);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2}));
    delete kept;
}

TEST(IntrusiveListTest, SortOrdersByTheElementsComparison) {
    struct Case {
        std::vector<int> input;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{4}, {4}},
        {{3, 1, 2}, {1, 2, 3}},
        {{2, 1}, {1, 2}},
        {{1, 2, 3}, {1, 2, 3}},
        {{5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}},
        {{3, 1, 3, 2, 1, 3}, {1, 1, 2, 3, 3, 3}},
        {{9, 2, 7, 4, 8, 1, 6, 3, 5, 0, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        IntrusiveList list;
        for (int key : c.input) list.append(new Item(key));
        list.sort();
        EXPECT_EQ(keys(list), c.expected) << ::testing::PrintToString(c.input);
    }
}

TEST(IntrusiveListTest, SortKeepsTheOrderOfAListWithNoElementBeforeItsPredecessor) {
    // Equal keys: the list counts as sorted and keeps its element order.
    IntrusiveList list;
    Item* first = new Item(1);
    Item* second = new Item(1);
    list.append(first);
    list.append(second);
    list.sort();
    EXPECT_EQ(list.first(), first);
    EXPECT_EQ(list.last(), second);

    // The default comparison never answers true.
    IntrusiveList plain;
    for (int tag : {3, 1, 2}) plain.append(new PlainItem(tag));
    plain.sort();
    EXPECT_EQ(keys<PlainItem>(plain), (std::vector<int>{3, 1, 2}));
}

TEST(IntrusiveListTest, SortOfALargeShuffledList) {
    IntrusiveList list;
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i) list.append(new Item((i * 389) % kCount));
    list.sort();
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(keys(list), expected);
}

TEST(IntrusiveListTest, ACopiedElementIsUnlinked) {
    IntrusiveList list;
    fill(list, {1, 2, 3});
    Item copy(*static_cast<Item*>(list.at(1)));
    EXPECT_EQ(copy.key, 2);
    EXPECT_EQ(copy.next(), nullptr);
    EXPECT_EQ(copy.previous(), nullptr);
}

}  // namespace
