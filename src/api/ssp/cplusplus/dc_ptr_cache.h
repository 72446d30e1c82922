#ifndef QD_API_SSP_CPLUSPLUS_DC_PTR_CACHE_H
#define QD_API_SSP_CPLUSPLUS_DC_PTR_CACHE_H

#include "api/cplusplus/private/error_private.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/sortedarray.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The member values of one instance pointer, by member name (byte order),
// and the names whose value has not been written to storage yet. Values
// are shared, never copied; a nil value is a member without value.
class DC_MemberCache {
  public:
    // False, out untouched, for a name the cache does not hold.
    bool get(const RString& name, SSP_ValuePtr& out) const;
    bool contains(const RString& name) const;
    // Stores the value and marks the name dirty, unless the old and the new
    // value are both nil (an absent name counts as nil).
    void set(const RString& name, const SSP_ValuePtr& value);
    bool isDirty(const RString& name) const;
    bool anyDirty() const;
    // 50048/12 quoting the name when it is not dirty; nothing changes then.
    ErrorPrivate resetDirty(const RString& name);
    int count() const { return values_.count(); }
    // The index-th member in name order; false outside 0..count()-1.
    bool at(int index, RString& name, SSP_ValuePtr& value) const;

  private:
    SortedMap<RString, SSP_ValuePtr> values_;
    SortedArray<RString> dirty_;
};

#endif
