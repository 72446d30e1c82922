#include "api/javascript/engine/jsclass.h"

#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/Symbol.h>
#include <jsfriendapi.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/engine/jsvalues.h"

namespace jse {

bool refuseConversion(JSContext* cx, const char* className, JSType type, const char* verb) {
    return reportError(cx, "%s.convert: %s convert to type %s", className, verb, typeName(type));
}

bool ordinaryConversion(JSContext* cx, JS::HandleObject obj, JSType type,
                        JS::MutableHandleValue result) {
    return JS::OrdinaryToPrimitive(cx, obj, type == JSTYPE_STRING ? JSTYPE_STRING : JSTYPE_NUMBER,
                                   result);
}

namespace detail {

namespace {

// The name the called function was made with ("option" for the method
// option, whatever name the script reaches it by); accessors go by their
// property's name.
std::string calleeName(JSContext* cx, const JS::CallArgs& args) {
    JSFunction* function = JS_GetObjectFunction(&args.callee());
    JSString* id = function ? JS_GetFunctionId(function) : nullptr;
    std::string name;
    if (!id || !stringBytes(cx, id, name)) return std::string();
    if (name.compare(0, 4, "get ") == 0 || name.compare(0, 4, "set ") == 0) name.erase(0, 4);
    return name;
}

}  // namespace

bool reportMissingInstance(JSContext* cx, const JS::CallArgs& args, const char* className,
                           const char* text) {
    std::string method = calleeName(cx, args);
    if (!text) return reportError(cx, "%s.%s: this is no %s", className, method.c_str(), className);
    return reportError(cx, "%s.%s: %s", className, method.c_str(), text);
}

bool reportNotConstructed(JSContext* cx, const char* className) {
    // The text is the one scripts have always been given, misspelling included.
    return reportError(cx, "%s.contructor: JS_SetPrivate() failed", className);
}

bool reportNotAConstructor(JSContext* cx, const JS::CallArgs& args, const char* className) {
    return reportError(cx, "%s.%s is not a constructor", className, calleeName(cx, args).c_str());
}

bool defineAliases(JSContext* cx, JS::HandleObject target, const MethodAlias* aliases) {
    JS::RootedValue function(cx);
    for (const MethodAlias* a = aliases; a->alias; ++a) {
        if (!JS_GetProperty(cx, target, a->method, &function) ||
            !JS_DefineProperty(cx, target, a->alias, function, 0))
            return false;
    }
    return true;
}

bool reportNoConvertHook(JSContext* cx) {
    return reportError(cx, "conversion of an object without a conversion hook");
}

JSType conversionHint(JSContext* cx, const JS::CallArgs& args) {
    std::string hint;
    if (args.length() == 0 || !args[0].isString() || !stringBytes(cx, args[0].toString(), hint))
        return JSTYPE_UNDEFINED;
    if (hint == "string") return JSTYPE_STRING;
    if (hint == "number") return JSTYPE_NUMBER;
    return JSTYPE_UNDEFINED;
}

JSObject* newInstance(JSContext* cx, const JSClass* clasp, const JS::CallArgs& args) {
    if (args.isConstructing()) return JS_NewObjectForConstructor(cx, clasp, args);
    // The constructor's "prototype" is read-only and permanent: it is the
    // prototype the class was installed with.
    JS::RootedObject constructor(cx, &args.callee());
    JS::RootedValue proto(cx);
    if (!JS_GetProperty(cx, constructor, "prototype", &proto) || !proto.isObject()) return nullptr;
    JS::RootedObject protoObject(cx, &proto.toObject());
    return JS_NewObjectWithGivenProto(cx, clasp, protoObject);
}

bool defineToPrimitive(JSContext* cx, JS::HandleObject target, JSNative toPrimitive) {
    JS::RootedId key(cx, JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toPrimitive));
    return JS_DefineFunctionById(cx, target, key, toPrimitive, 1,
                                 JSPROP_READONLY | JSPROP_PERMANENT) != nullptr;
}

bool defineSingleInstance(JSContext* cx, JS::HandleObject global, JS::HandleObject instance,
                          const char* name) {
    JS::RootedValue value(cx, JS::ObjectValue(*instance));
    return JS_DefineProperty(cx, global, name, value, JSPROP_READONLY | JSPROP_PERMANENT);
}

namespace {

// The global's application slot that holds the table of class prototypes:
// an object without prototype whose property names are the class names.
constexpr uint32_t PROTOTYPE_TABLE_SLOT = 0;

JSObject* prototypeTable(JSContext* cx, JS::HandleObject global, bool create) {
    const JS::Value& slot = JS::GetReservedSlot(global, PROTOTYPE_TABLE_SLOT);
    if (slot.isObject()) return &slot.toObject();
    if (!create) return nullptr;
    JSObject* table = JS_NewObjectWithGivenProto(cx, nullptr, nullptr);
    if (table) JS::SetReservedSlot(global, PROTOTYPE_TABLE_SLOT, JS::ObjectValue(*table));
    return table;
}

}  // namespace

bool registerPrototype(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                       JS::HandleObject proto) {
    JS::RootedObject table(cx, prototypeTable(cx, global, true));
    JS::RootedValue value(cx, JS::ObjectValue(*proto));
    return table && JS_DefineProperty(cx, table, clasp->name, value, JSPROP_READONLY);
}

namespace {

// The class's prototype on `global`, if it was installed there; false when
// the engine fails.
bool registeredPrototype(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                         JS::MutableHandleObject proto) {
    proto.set(nullptr);
    JS::RootedObject table(cx, prototypeTable(cx, global, false));
    JS::RootedValue value(cx);
    if (table && !JS_GetProperty(cx, table, clasp->name, &value)) return false;
    if (value.isObject() && JS::GetClass(&value.toObject()) == clasp) proto.set(&value.toObject());
    return true;
}

}  // namespace

JSObject* classPrototype(JSContext* cx, const JSClass* clasp) {
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedObject proto(cx);
    if (global) {
        if (!registeredPrototype(cx, global, clasp, &proto)) return nullptr;
        if (proto) return proto;
        // A global furnished on demand installs the class when it is first wanted.
        bool found = false;
        if (!installClassOnDemand(cx, global, clasp, found)) return nullptr;
        if (found && !registeredPrototype(cx, global, clasp, &proto)) return nullptr;
        if (proto) return proto;
    }
    (void)reportError(cx, "%s: class not installed on this global", clasp->name);
    return nullptr;
}

bool removeConstructor(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                       const char* name) {
    JS::RootedObject proto(cx, classPrototype(cx, clasp));
    JS::ObjectOpResult fromGlobal, fromPrototype;
    return proto && JS_DeleteProperty(cx, global, name, fromGlobal) && fromGlobal.ok() &&
           JS_DeleteProperty(cx, proto, "constructor", fromPrototype) && fromPrototype.ok();
}

}  // namespace detail
}  // namespace jse
