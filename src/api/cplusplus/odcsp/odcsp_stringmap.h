#ifndef QD_API_CPLUSPLUS_ODCSP_ODCSP_STRINGMAP_H
#define QD_API_CPLUSPLUS_ODCSP_ODCSP_STRINGMAP_H

#include <map>

#include "common/utils/str.h"

// An ordered map from text to text that keeps every insertion: an equal
// key is added beside the earlier ones, never merged or replaced, and find
// gives the value inserted first for a key. children uses it to carry the
// linked versions of a collection's members from the listing reply to the
// objects fetched afterwards.
class StringMap {
  public:
    void insert(const RString& key, const RString& value) { entries_.emplace(key, value); }
    // False, value unchanged, when the key is absent.
    bool find(const RString& key, RString& value) const {
        // Equal keys sit in insertion order, so the first of them is the
        // earliest.
        const auto found = entries_.lower_bound(key);
        if (found == entries_.end() || key < found->first) return false;
        value = found->second;
        return true;
    }
    size_t size() const { return entries_.size(); }

  private:
    std::multimap<RString, RString> entries_;
};

#endif
