#include "api/javascript/engine/jsregistry.h"

#include <js/PropertyAndElement.h>

namespace jse {

bool installRegistrations(JSContext* cx, JS::HandleObject global, const Registration* table,
                          size_t count, unsigned scopes, const char*& failed) {
    failed = nullptr;
    JSAutoRealm realm(cx, global);
    for (size_t i = 0; i < count; ++i) {
        const Registration& entry = table[i];
        if ((entry.scopes & scopes) == 0) continue;
        bool ok = entry.install ? entry.install(cx, global)
                                : JS_DefineFunctions(cx, global, entry.functions);
        if (!ok) {
            JS_ClearPendingException(cx);
            failed = entry.name;
            return false;
        }
    }
    return true;
}

}  // namespace jse
