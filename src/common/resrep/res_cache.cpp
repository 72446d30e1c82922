/*
 * Keeps parsed resource maps in two tables that mirror each other, one from path to map and one
 * from map address to path. An insert fills both or neither, so that each path has one map and
 * each map one path. The process-wide cache is a plain pointer that must be registered before the
 * asserting instance() is called; installed() may be asked at any time.
 */
#include "common/resrep/res_cache.h"

#include "common/resrep/res_errors.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
ResourceCache* registeredCache = nullptr;
}

ResourceCache::ResourceCache() {
    QD_TRACE("DEB_QD_RESCALL", "ResourceCache::RecourceCache() called.");
    QD_TRACE("DEB_QD_RES", "Adr. of ResourceCache: " << tracePointer(this));
}

ResourceCache::~ResourceCache() {
    QD_TRACE("DEB_QD_RESCALL", "ResourceCache::~RecourceCache() called.");
}

void ResourceCache::instance(ResourceCache* cache) {
    QD_TRACE("DEB_QD_RESCALL", "void ResourceCache::instance(ResourceCache* cache) called.");
    QD_ASSERT(registeredCache == nullptr, "Instance of ResourceCache already allocated");
    registeredCache = cache;
}

ResourceCache* ResourceCache::instance() {
    QD_TRACE("DEB_QD_RESCALL", "ResourceCache::instance() called. Addr. of instance: "
                                   << tracePointer(registeredCache));
    QD_ASSERT(registeredCache != nullptr, "No instance of ResourceCache allocated");
    return registeredCache;
}

ResourceCache* ResourceCache::installed() {
    return registeredCache;
}

bool ResourceCache::getResourceMap(const RString& path, ResourceMapPtr& resmap) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "bool ResourceCache::getResourceMap(path, resmap) called.");
    QD_TRACE("DEB_QD_RES", "ResourceCache::getResourceMap: passed Path: " << path);
    int index;
    if (!mapsByPath_.find(path, index)) return false;
    // The smart pointer is assigned while the lock is held, so no insert can move the table's
    // entries in the meantime.
    resmap = mapsByPath_[index].value;
    return true;
}

ErrorPrivate ResourceCache::insertResourceMap(const RString& path, ResourceMapPtr resmap) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL", "ResourceCache::insertResourceMap(path, resmap) called.");
    QD_TRACE("DEB_QD_RES", "ResourceCache::insertResourceMap: passed Path: " << path);
    ErrorPrivate result;
    if (mapsByPath_.insert(path, resmap)) {
        if (pathsByMap_.insert(resmap.get(), path)) return result;
        // The path was new but the map is already known under another one. The first insert is
        // undone, or the two tables would disagree.
        mapsByPath_.remove(path);
    }
    // Tells the two failures apart. If the path was there before, it still is, and the result
    // stays empty; if the insert was undone, the path is absent and the error is added.
    if (!mapsByPath_.contains(path)) result.add(resReason(RES_ERR_CACHE, 1));
    return result;
}

bool ResourceCache::findPath(const ResourceMap* resmap, RString& path) const {
    int index;
    if (!pathsByMap_.find(resmap, index)) return false;
    path = pathsByMap_[index].value;
    return true;
}
