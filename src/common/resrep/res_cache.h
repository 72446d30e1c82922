#ifndef QD_COMMON_RESREP_RES_CACHE_H
#define QD_COMMON_RESREP_RES_CACHE_H

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_map.h"
#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The process-wide store of parsed resource files: a file's path to its map
// and back. Entries are only ever added, so a file is parsed once per run
// and later changes on disk are not seen.
class ResourceCache : public RefCountedMTSafe {
  public:
    ResourceCache();
    ~ResourceCache() override;

    // Registers the process-wide cache once (a second call is fatal). The
    // slot holds no reference: the caller keeps the cache alive.
    static void instance(ResourceCache* cache);
    // The registered cache; fatal when there is none.
    static ResourceCache* instance();
    // The registered cache, or null.
    static ResourceCache* installed();

    // True and the map when the path is registered; else false, resmap kept.
    bool getResourceMap(const RString& path, ResourceMapPtr& resmap);
    // Registers the pair. No reasons when it was registered, or when the path
    // was registered already (the first map stays); the error 100002/1 when
    // the map is registered under another path.
    ErrorPrivate insertResourceMap(const RString& path, ResourceMapPtr resmap);
    // True and the path under which the map is registered.
    bool findPath(const ResourceMap* resmap, RString& path) const;

  private:
    SortedMap<RString, ResourceMapPtr> mapsByPath_;
    // Keyed by the map's address; mapsByPath_ holds the references.
    SortedMap<const ResourceMap*, RString> pathsByMap_;
    QDMutexLock lock_;
};

typedef SmartPtr<ResourceCache> ResourceCachePtr;

#endif
