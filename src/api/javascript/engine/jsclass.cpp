#include "api/javascript/engine/jsclass.h"

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"

#include <js/PropertyAndElement.h>
#include <js/Symbol.h>
#include <jsfriendapi.h>

#include <string>

namespace jse {

namespace {

bool toPrimitive(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject callee(cx, &args.callee());
    auto hook = reinterpret_cast<ConvertHook>(js::GetFunctionNativeReserved(callee, 0).toPrivate());
    if (!args.thisv().isObject()) return reportError(cx, "conversion of a value that is no object");
    JS::RootedObject self(cx, &args.thisv().toObject());
    JSType type = JSTYPE_UNDEFINED;
    std::string hint;
    if (args.length() > 0 && args[0].isString() && stringBytes(cx, args[0].toString(), hint)) {
        if (hint == "string") type = JSTYPE_STRING;
        else if (hint == "number") type = JSTYPE_NUMBER;
    }
    return hook(cx, self, type, args.rval());
}

}  // namespace

bool defineConvertHook(JSContext* cx, JS::HandleObject target, ConvertHook hook) {
    JS::RootedId key(cx, JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toPrimitive));
    JSFunction* fun = js::NewFunctionByIdWithReserved(cx, toPrimitive, 1, 0, key);
    if (!fun) return false;
    JS::RootedObject funObj(cx, JS_GetFunctionObject(fun));
    js::SetFunctionNativeReserved(funObj, 0, JS::PrivateValue(reinterpret_cast<void*>(hook)));
    JS::RootedValue value(cx, JS::ObjectValue(*funObj));
    return JS_DefinePropertyById(cx, target, key, value, JSPROP_READONLY | JSPROP_PERMANENT);
}

}  // namespace jse
