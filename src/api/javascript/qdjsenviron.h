#ifndef QD_API_JAVASCRIPT_QDJSENVIRON_H
#define QD_API_JAVASCRIPT_QDJSENVIRON_H

// The read-only object "environment": its properties are the process's
// environment variables, each defined when a script first asks for it or
// first enumerates the object, and kept with the value it had then.

#include <jsapi.h>

#include "api/javascript/engine/jsclass.h"

class QDJS_Environ : public jse::ScriptClass<QDJS_Environ> {
  public:
    static constexpr const char* name = "QD_API_Environ";
    static constexpr const char* instanceName = "environment";

    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
