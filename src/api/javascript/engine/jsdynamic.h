#ifndef QD_API_JAVASCRIPT_ENGINE_JSDYNAMIC_H
#define QD_API_JAVASCRIPT_ENGINE_JSDYNAMIC_H

// Dynamic properties of script objects: properties that come from the C++
// value an object carries (the attributes of a server object, the fields of
// a header list, the elements of an object list) rather than being stored
// on the object. The engine has no property hooks for this, so such an
// object is handed to scripts as a Proxy in front of the class instance
// (the "target", which carries the private value); the hooks below decide
// what the Proxy does, everything else is forwarded to the target.
//
// Names the prototype chain knows (methods, accessors such as `length`,
// Object.prototype's members) are never resolved: they always reach the
// prototype. A class declares its hooks as
//
//   static const jse::DynamicHooks dynamicHooks;
//
// and ScriptClass makes every instance of it in the Proxy form (see
// jsclass.h). Every hook may be null. (Static members named resolve or
// enumerate are the engine's class hooks: name the functions otherwise.)

#include <jsapi.h>

namespace jse {

struct DynamicHooks {
    // A property the target lacks and its prototypes do not know: define it
    // on the target when it exists (it then stays, like any own property).
    bool (*resolve)(JSContext* cx, JS::HandleObject target, JS::HandleId id);
    // Before the keys are listed (for-in, Object.keys): define every dynamic
    // property on the target, in the order a listing shall give them.
    bool (*enumerate)(JSContext* cx, JS::HandleObject target);
    // A value computed afresh on every read, before any own property:
    // `found` false leaves the read to the target.
    bool (*read)(JSContext* cx, JS::HandleObject target, JS::HandleId id,
                 JS::MutableHandleValue value, bool& found);
    // An assignment (obj.name = value): `handled` false stores the value on
    // the target as usual.
    bool (*assign)(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue value,
                   JS::ObjectOpResult& result, bool& handled);
    // `delete obj.name`, before the own property (if any) is removed.
    bool (*remove)(JSContext* cx, JS::HandleObject target, JS::HandleId id);
};

// A Proxy in front of `target` whose properties follow `hooks` (which must
// live as long as the program), with the target's prototype.
JSObject* newDynamicProxy(JSContext* cx, JS::HandleObject target, const DynamicHooks* hooks);

// The object behind a Proxy (and behind a Proxy in front of a Proxy);
// `obj` itself when it is none. Null for a revoked Proxy.
JSObject* unwrapProxy(JSObject* obj);

}  // namespace jse

#endif
