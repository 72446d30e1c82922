#ifndef QD_COMMON_UTILS_SORTEDARRAY_H
#define QD_COMMON_UTILS_SORTEDARRAY_H

#include <ostream>
#include <utility>
#include <vector>

#include "common/utils/array.h"

// Ordered set: unique elements kept in strictly increasing order and found by
// binary search.
//
// It shares the storage, the growth and the copying of Array<T>; what it adds
// is the ordering, the set operations and a sort that drops duplicates. T
// needs == and < forming a strict order, plus what Array<T> needs.
//
// Of several equal elements only one survives a sort, and which one matters
// when equal elements still differ (map entries with the same key): of two
// neighbours the first stays, across the halves of a merge the one from the
// later half stays (see mergeSort_).
//
// Every member keeps the order except append, which trusts its caller.
template <class T>
class SortedArray : protected Array<T> {
    using Base = Array<T>;

  public:
    SortedArray() = default;
    SortedArray(const SortedArray& other) = default;
    SortedArray(SortedArray&& other) noexcept = default;
    // The elements of another container from start on, at most n of them.
    SortedArray(const SortedArray& other, int start, int n) : Base(other, start, n) {}
    SortedArray& operator=(const SortedArray& other) = default;
    SortedArray& operator=(SortedArray&& other) noexcept = default;

    using Base::begin;
    using Base::capacity;
    using Base::clear;
    using Base::count;
    using Base::end;
    using Base::reserve;
    // Unchecked. A caller that changes an element must keep the order.
    using Base::operator[];

    // Binary search. True and the element's index when an equal element is
    // present; else false and the index where insert would put it (the
    // number of smaller elements).
    bool find(const T& element, int& index) const {
        return search_(element, index, [](const T& item) -> const T& { return item; });
    }
    bool contains(const T& element) const {
        int index;
        return find(element, index);
    }

    // Adds the element at its place; false, and no change, when an equal
    // element is present.
    bool insert(const T& element) {
        int index;
        if (find(element, index)) return false;
        return Base::insert(index, element);
    }

    // Adds the element at the end without looking at the order: for callers
    // that add elements already in strictly increasing order.
    using Base::append;

    // Removes the equal element; false when there is none.
    bool remove(const T& element) {
        int index;
        return find(element, index) && removeAt(index);
    }
    // Removes the element at index (0 ... count - 1; false for any other).
    using Base::removeAt;

    // Takes over storage (its size is the capacity) whose first n slots are
    // in use, in any order and with duplicates: sorts once, dropping them.
    void adopt_(int n, std::vector<T>&& storage) {
        Base::adopt_(n, std::move(storage));
        sortIfNeeded_();
    }

    // Replaces the contents by at most n elements of other from start on.
    SortedArray& assign(const SortedArray& other, int start, int n) {
        Base::assign(other, start, n);
        return *this;
    }

    // Set union. For equal elements the one of this container stays.
    SortedArray& unite(const SortedArray& other) {
        const int total = count() + other.count();
        if (total == 0) return *this;
        if (count() == 0) return *this = other;
        std::vector<T> storage(static_cast<size_t>(total));
        int i = 0, j = 0, k = 0;
        while (i < count() && j < other.count()) {
            if (at(i) == other.at(j)) {
                storage[k++] = at(i++);
                ++j;
            } else if (at(i) < other.at(j)) {
                storage[k++] = at(i++);
            } else {
                storage[k++] = other.at(j++);
            }
        }
        while (i < count()) storage[k++] = at(i++);
        while (j < other.count()) storage[k++] = other.at(j++);
        adopt_(k, std::move(storage));
        return *this;
    }

    // Keeps the elements that other also has (this container's versions of
    // them). The capacity stays.
    SortedArray& intersect(const SortedArray& other) { return keepByPresence_(other, true); }

    // Removes the elements that other has. The capacity stays.
    SortedArray& subtract(const SortedArray& other) { return keepByPresence_(other, false); }

    // Equal counts and equal elements position by position (by ==).
    bool operator==(const SortedArray& other) const { return Base::operator==(other); }
    bool operator!=(const SortedArray& other) const { return !(*this == other); }

    // Writes each element followed by a blank, then ends the line.
    void print(std::ostream& out) const {
        for (const T& element : *this) out << element << ' ';
        out << std::endl;
    }

    // Restores the order after out-of-order appends or adopted storage:
    // sorts unless the elements are strictly increasing, dropping
    // duplicates. The capacity stays.
    void sortIfNeeded_() {
        for (int i = count() - 2; i >= 0; --i) {
            if (!(at(i) < at(i + 1))) {
                truncate_(mergeSort_(Base::slots_.data(), count()));
                return;
            }
        }
    }

    // Sorts a[0 .. n-1] and drops duplicates. Returns the number r of
    // elements that remain, strictly increasing in a[0 .. r-1]; a[r .. n-1]
    // are reset to the default value. Of equal neighbours in a pair the first
    // survives; across the halves of a merge the later half's element does.
    static int mergeSort_(T* a, int n) {
        if (n <= 2) return sortSmall_(a, n);
        std::vector<T> scratch(static_cast<size_t>(n));
        const int remaining = sortUnique_(a, n, scratch.data());
        for (int i = remaining; i < n; ++i) a[i] = T();
        return remaining;
    }

  protected:
    const T& at(int index) const { return Base::slots_[index]; }

    // Binary search over the elements by the key that keyOf gives for each;
    // probe is compared with that key by == and <.
    template <class Probe, class KeyOf>
    bool search_(const Probe& probe, int& index, KeyOf keyOf) const {
        int lo = 0;
        int hi = count();
        while (lo != hi) {
            const int mid = lo + (hi - lo) / 2;
            const auto& key = keyOf(at(mid));
            if (key == probe) {
                index = mid;
                return true;
            }
            if (probe < key) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        index = lo;
        return false;
    }

  private:
    // The one walk of intersect and subtract: keeps, in order, the elements
    // whose presence in other is inOther. Both arrays are walked once.
    SortedArray& keepByPresence_(const SortedArray& other, bool inOther) {
        if (count() == 0) return *this;
        int k = 0;
        for (int i = 0, j = 0; i < count(); ++i) {
            while (j < other.count() && other.at(j) < at(i)) ++j;
            const bool found = j < other.count() && at(i) == other.at(j);
            if (found == inOther) moveDown_(k++, i);
        }
        truncate_(k);
        return *this;
    }

    void moveDown_(int to, int from) {
        if (to != from) Base::slots_[to] = std::move(Base::slots_[from]);
    }

    // Keeps the first n elements; the slots after them get default values.
    void truncate_(int n) {
        for (int i = n; i < count(); ++i) Base::slots_[i] = T();
        Base::count_ = n;
    }

    // mergeSort_ for at most two elements: of two equal ones the first stays.
    static int sortSmall_(T* a, int n) {
        if (n <= 0) return 0;
        if (n == 1) return 1;
        if (a[1] == a[0]) {
            a[1] = T();
            return 1;
        }
        if (a[1] < a[0]) std::swap(a[0], a[1]);
        return 2;
    }

    // The merge sort of mergeSort_ on a[0 .. n-1], with scratch[0 .. n-1] as
    // working space; the two regions swap roles at each level, so one
    // allocation serves the whole sort. Slots of a past the result are left
    // in a moved-from state.
    static int sortUnique_(T* a, int n, T* scratch) {
        if (n <= 2) return sortSmall_(a, n);
        std::move(a, a + n, scratch);
        const int firstCount = (n + 1) / 2;
        T* first = scratch;
        T* second = scratch + firstCount;
        const int firstRemaining = sortUnique_(first, firstCount, a);
        const int secondRemaining = sortUnique_(second, n - firstCount, a + firstCount);

        int i = 0, j = 0, k = 0;
        while (i < firstRemaining && j < secondRemaining) {
            if (second[j] == first[i]) {
                ++i;  // the later half's element stays for the next round
            } else if (first[i] < second[j]) {
                a[k++] = std::move(first[i++]);
            } else {
                a[k++] = std::move(second[j++]);
            }
        }
        while (i < firstRemaining) a[k++] = std::move(first[i++]);
        while (j < secondRemaining) a[k++] = std::move(second[j++]);
        return k;
    }
};

#endif
