#ifndef QD_API_JAVASCRIPT_QDJSACCESSLIST_H
#define QD_API_JAVASCRIPT_QDJSACCESSLIST_H

// Which local paths the script classes File and Directory may touch: one set
// of path prefixes that grants reading and one that grants writing. A path
// is granted when it is an entry of the set or continues an entry with '/'.
// Relative paths are taken relative to the working directory the list
// recorded when it was made; a path with ".." anywhere is never granted, and
// nothing else is normalised ("." components and repeated '/' stay).
//
// Each class consults its own process-wide holder; a nil holder checks
// nothing. Until a program installs a list or nil, both hold an empty list
// (which grants nothing), made when the holder is first read; qdjs sets both
// to nil, so its scripts are not restricted by path. A host program that
// wants restrictions installs lists and fills them.

#include <jsapi.h>

#include <memory>

#include "api/javascript/qdjsvalues.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

class AccessList : public RefCountedMTSafe {
  public:
    enum Set { READ, WRITE };

    // Records the process's working directory; when it cannot be told,
    // relative paths are refused.
    AccessList();
    // With the working directory given (empty: relative paths are refused).
    explicit AccessList(const RString& workingDirectory);

    // Whether the path lies under an entry of the set.
    bool check(Set set, const RString& path) const;
    // Enters a prefix; trailing '/' are dropped (so "/" grants every absolute
    // path). An entry that begins with another one is covered by it: adding
    // it changes nothing, and adding the shorter one removes the longer.
    void add(Set set, const RString& path);

    const RString& workingDirectory() const { return cwd_; }
    const SortedArray<RString>& entries(Set set) const {
        return set == READ ? readList_ : writeList_;
    }

  private:
    SortedArray<RString>& entries_(Set set) { return set == READ ? readList_ : writeList_; }

    SortedArray<RString> readList_;
    SortedArray<RString> writeList_;
    RString cwd_;
};

// A process-wide holder of a class's access list, for static storage: the
// compiler makes it and it is never destroyed, so a program that never reads
// it pays nothing at start or at exit (the list installed last stays
// allocated to the end). Read and set from the scripts' thread.
class AccessListHolder {
  public:
    constexpr AccessListHolder() = default;
    AccessListHolder(const AccessListHolder&) = delete;
    AccessListHolder& operator=(const AccessListHolder&) = delete;

    // Installs the list, counted while it is held; nullptr installs nil.
    AccessListHolder& operator=(AccessList* list);
    // The list installed, or null for nil; before any installation, an empty
    // list made now.
    AccessList* get();
    AccessList* operator->() { return get(); }
    bool ok() { return get() != nullptr; }

  private:
    AccessList* list_ = nullptr;
    bool installed_ = false;
};

extern AccessListHolder fileAccessList;
extern AccessListHolder directoryAccessList;

// Whether the holder lets the path pass: true when it is nil or its set
// grants the path.
bool accessGranted(AccessListHolder& holder, AccessList::Set set, const RString& path);
// Copying or moving: the read set must grant the source, the write set the
// destination.
bool transferGranted(AccessListHolder& holder, const RString& source, const RString& destination);
// The same when either set suffices.
bool accessGrantedEither(AccessListHolder& holder, const RString& path);

// The one argument of the File and Directory constructors, copy and move: a
// path; false after a report naming `function`.
[[nodiscard]] bool pathArgument(JSContext* cx, const JS::CallArgs& call, const char* function,
                                RString& path);

// What the File and Directory constructors make: an object for the path
// argument; null after a report.
template <typename PathObject>
std::unique_ptr<PathObject> newPathObject(JSContext* cx, const JS::CallArgs& call,
                                          const char* function) {
    RString path;
    if (!pathArgument(cx, call, function, path)) return nullptr;
    return std::make_unique<PathObject>(path);
}

// The accessor "name" of File and Directory: the path the object stands for.
template <typename PathObject>
bool pathName(JSContext* cx, const JS::CallArgs& args, PathObject& object) {
    return qdjs::returnString(cx, args, object.name);
}

#endif
