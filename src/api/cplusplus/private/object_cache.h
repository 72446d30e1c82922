#ifndef QD_API_CPLUSPLUS_PRIVATE_OBJECT_CACHE_H
#define QD_API_CPLUSPLUS_PRIVATE_OBJECT_CACHE_H

#include "api/cplusplus/private/object_private.h"
#include "common/ordale/objectid.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The objects one native connection fetched, with the attribute selector
// each was fetched with, so that a later request whose selector asks for no
// more can be answered without the server.
//
// An object is found by its id, by its GOid text (blanks written as '_')
// unless it has a RemoteID (a stand-in for another server's object), and by
// each of its Name values unless it has a Serv value. The statistics
// attributes QD_RealParentCount and QD_RealChildrenCount never count in the
// selector comparison: retrieval computes them afresh every time.
//
// Nothing expires; the modifying client API operations clear() the cache.
// Traces go to the debug category QD_API_ODCSP_CACHE.
class QD_Private_API_Cache : public RefCountedMTSafe {
  public:
    QD_Private_API_Cache() = default;
    ~QD_Private_API_Cache() override = default;

    // Enters the object, replacing whatever was cached for its id or its
    // GOid text (with the old object's keys).
    void insert(ObjectID id, const QD_Private_Object& object, const SortedArray<RString>& selector);
    // Looks a name or global id text up; true with id and object set when
    // the cached object covers the selector.
    bool element(const RString& text, const SortedArray<RString>& selector, ObjectID& id,
                 QD_Private_Object& object) const;
    // True with object set when the id is cached with a selector that covers
    // the requested one (object may be set on a false answer too).
    bool element_id(ObjectID id, const SortedArray<RString>& selector,
                    QD_Private_Object& object) const;
    bool contains(ObjectID id, const SortedArray<RString>& selector) const;
    // Removes the object entered under a name or global id text.
    void remove(const RString& text);
    // Removes the object and all its keys.
    void remove_id(ObjectID id);
    void clear();

    int count() const { return objectById_.count(); }

  private:
    // Text keys use '_' where a global id text may have a blank.
    static RString key_(const RString& text);

    SortedMap<RString, ObjectID> idByText_;
    SortedMap<ObjectID, QD_Private_Object> objectById_;
    SortedMap<ObjectID, SortedArray<RString>> selectorById_;
};

typedef SmartPtr<QD_Private_API_Cache> QD_Private_API_CachePtr;

#endif
