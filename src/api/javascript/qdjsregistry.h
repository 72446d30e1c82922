#ifndef QD_API_JAVASCRIPT_QDJSREGISTRY_H
#define QD_API_JAVASCRIPT_QDJSREGISTRY_H

// The script classes and function tables of the system, in the one table a
// global object is given them from (qdjsregistry.cpp). A new class takes one
// line there.

#include <jsapi.h>

class QDJS_Registry {
  public:
    enum Scope : unsigned {
        EVERY_GLOBAL = 1,    // the program's global and those made for document-class methods
        PROGRAM_GLOBAL = 2,  // the global of the qdjs program only
    };

    // Installs every entry meant for one of `scopes`, in table order; false
    // at the first that fails, which `failed` names.
    [[nodiscard]] static bool install(JSContext* cx, JS::HandleObject global, unsigned scopes,
                                      const char*& failed);
};

#endif
