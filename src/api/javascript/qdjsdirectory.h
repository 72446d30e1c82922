#ifndef QD_API_JAVASCRIPT_QDJSDIRECTORY_H
#define QD_API_JAVASCRIPT_QDJSDIRECTORY_H

// The script class Directory: a local directory by its path, created (mode
// 0750 before the umask), moved, removed and listed one name at a time in
// the system's order ("." and ".." included). Failures are results (false,
// or undefined from read) with the reason in error(): -2 after a refusal of
// the directory access list (qdjsaccesslist.h), else the errno of the last
// failed call, 0 while none failed.

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "common/utils/dir.h"
#include "common/utils/str.h"

struct QDJS_DirectoryPrivate {
    explicit QDJS_DirectoryPrivate(const RString& path) : name(path) {}

    RString name;  // the path; after a move the new one
    QDDirectory reader;
    int error = 0;  // -2 after a refusal, or the errno of mkdir, rename or rmdir
};

class QDJS_Directory : public jse::ScriptClass<QDJS_Directory, QDJS_DirectoryPrivate> {
  public:
    static constexpr const char* name = "Directory";
    static constexpr const char* missingInstanceText = "not a Directory object";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];

    static std::unique_ptr<QDJS_DirectoryPrivate> construct(JSContext* cx,
                                                            const JS::CallArgs& args);
};

#endif
