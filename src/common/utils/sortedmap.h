#ifndef QD_COMMON_UTILS_SORTEDMAP_H
#define QD_COMMON_UTILS_SORTEDMAP_H

#include "common/utils/sortedarray.h"

// One entry of a SortedMap. Entries compare by their keys only; the values
// take no part in any comparison.
template <class K, class V>
struct SortedMapEntry {
    K key;
    V value;

    bool operator==(const SortedMapEntry& other) const { return key == other.key; }
    bool operator!=(const SortedMapEntry& other) const { return !(key == other.key); }
    bool operator<(const SortedMapEntry& other) const { return key < other.key; }
};

// Ordered map: entries with unique keys kept in increasing key order, found
// by binary search. It is a SortedArray of entries, so every set operation
// applies, deciding by key: where two entries share a key, the rules of
// SortedArray say which value survives (insert and unite keep this map's).
//
// The operations inherited from SortedArray take whole entries (a lookup
// ignores the value); the ones declared here take the key alone.
template <class K, class V>
class SortedMap : public SortedArray<SortedMapEntry<K, V>> {
    using Base = SortedArray<SortedMapEntry<K, V>>;

  public:
    using Entry = SortedMapEntry<K, V>;

    using Base::contains;
    using Base::find;
    using Base::insert;
    using Base::remove;

    // True and the entry's index when the key is present; else false and the
    // index where an entry with that key would go.
    bool find(const K& key, int& index) const {
        return this->search_(key, index, [](const Entry& entry) -> const K& { return entry.key; });
    }
    bool contains(const K& key) const {
        int index;
        return find(key, index);
    }

    // Adds the pair; false, and the old value kept, when the key is present.
    bool insert(const K& key, const V& value) { return Base::insert(Entry{key, value}); }

    // Removes the entry with that key; false when there is none.
    bool remove(const K& key) {
        int index;
        return find(key, index) && this->removeAt(index);
    }
};

#endif
