#ifndef QD_API_JAVASCRIPT_QDJSENVIRON_H
#define QD_API_JAVASCRIPT_QDJSENVIRON_H

// The read-only object "environment": its properties are the process's
// environment variables, each defined when a script first asks for it or
// first enumerates the object, and kept with the value it had then.

#include <jsapi.h>

class QDJS_Environ {
  public:
    // Makes the object and defines it on `obj` as "environment".
    static bool qdjs_NewEnvironObject(JSContext* cx, JS::HandleObject obj);

    static bool environ_resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                                bool* resolved);
    static bool environ_enumerate(JSContext* cx, JS::HandleObject obj);
    // Only the object itself: every conversion to a primitive value fails.
    static bool environ_convert(JSContext* cx, JS::HandleObject obj, JSType type,
                                JS::MutableHandleValue result);
};

#endif
