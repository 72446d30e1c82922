#include "api/javascript/engine/jsclass.h"

#include <js/PropertyAndElement.h>
#include <js/Symbol.h>

#include <string>
#include <utility>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"

namespace jse {

namespace {

// The conversion hook of every class that has one.
std::vector<std::pair<const JSClass*, ConvertHook>>& convertHooks() {
    static std::vector<std::pair<const JSClass*, ConvertHook>> hooks;
    return hooks;
}

ConvertHook hookOf(const JSClass* clasp) {
    for (const auto& entry : convertHooks())
        if (entry.first == clasp) return entry.second;
    return nullptr;
}

bool toPrimitive(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ConvertHook hook =
        args.thisv().isObject() ? hookOf(JS::GetClass(&args.thisv().toObject())) : nullptr;
    if (!hook) return reportError(cx, "conversion of an object without a conversion hook");
    JS::RootedObject self(cx, &args.thisv().toObject());
    JSType type = JSTYPE_UNDEFINED;
    std::string hint;
    if (args.length() > 0 && args[0].isString() && stringBytes(cx, args[0].toString(), hint)) {
        if (hint == "string")
            type = JSTYPE_STRING;
        else if (hint == "number")
            type = JSTYPE_NUMBER;
    }
    return hook(cx, self, type, args.rval());
}

}  // namespace

bool defineConvertHook(JSContext* cx, JS::HandleObject target, const JSClass* clasp,
                       ConvertHook hook) {
    ConvertHook known = hookOf(clasp);
    if (!known)
        convertHooks().emplace_back(clasp, hook);
    else if (known != hook)
        return false;
    JS::RootedId key(cx, JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toPrimitive));
    return JS_DefineFunctionById(cx, target, key, toPrimitive, 1,
                                 JSPROP_READONLY | JSPROP_PERMANENT) != nullptr;
}

}  // namespace jse
