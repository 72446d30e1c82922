#ifndef QD_API_JAVASCRIPT_ENGINE_JSCLASS_H
#define QD_API_JAVASCRIPT_ENGINE_JSCLASS_H

// Script classes of the engine layer: objects that carry one C++ object in a
// reserved slot and release it in a finaliser that runs on the main thread,
// and the conversion hook of a class.
//
// A class record of such a class sets `jse::PRIVATE_CLASS_FLAGS`; its
// finaliser takes the C++ object with `jse::privateOf` and deletes it.

#include <js/Object.h>
#include <jsapi.h>

namespace jse {

constexpr uint32_t PRIVATE_CLASS_FLAGS =
    JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE;

template <typename T>
T* privateOf(JSObject* obj) {
    return JS::GetMaybePtrFromReservedSlot<T>(obj, 0);
}

inline void setPrivate(JSObject* obj, void* data) {
    JS::SetReservedSlot(obj, 0, data ? JS::PrivateValue(data) : JS::UndefinedValue());
}

// The C++ object of `obj` when it is an instance of the class, else null.
template <typename T>
T* instancePrivate(JSObject* obj, const JSClass* clasp) {
    return obj && JS::GetClass(obj) == clasp ? privateOf<T>(obj) : nullptr;
}

// A conversion hook is asked for a primitive value of the object: the type
// is JSTYPE_STRING (the object used as a string), JSTYPE_NUMBER (as a
// number) or JSTYPE_UNDEFINED (no preference, as for + and ==). It sets the
// result and returns true, or reports an error and returns false.
using ConvertHook = bool (*)(JSContext* cx, JS::HandleObject obj, JSType type,
                             JS::MutableHandleValue result);

// Makes `hook` the conversion hook of the class and installs it as the
// Symbol.toPrimitive method of `target` (the class prototype, or an object
// of the class without prototype), so that every conversion of the class's
// objects that inherit it goes through the hook. A class has one hook.
bool defineConvertHook(JSContext* cx, JS::HandleObject target, const JSClass* clasp,
                       ConvertHook hook);

}  // namespace jse

#endif
