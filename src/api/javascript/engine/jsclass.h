#ifndef QD_API_JAVASCRIPT_ENGINE_JSCLASS_H
#define QD_API_JAVASCRIPT_ENGINE_JSCLASS_H

// Script classes of the engine layer. A class is one declaration:
//
//   class Counter : public jse::ScriptClass<Counter, CounterState> {
//     public:
//       static constexpr const char* name = "Counter";
//       static constexpr const char* missingInstanceText = "no counter";
//       static const JSFunctionSpec methods[];  // JS_FN("add", method<&add>, 1, 0), ...
//       static std::unique_ptr<CounterState> construct(JSContext*, const JS::CallArgs&);
//       static bool add(JSContext*, const JS::CallArgs&, CounterState&);
//   };
//
// and the template supplies the rest: the class records, the constructor
// (with and without `new`, both giving an instance of the class), the
// finaliser that deletes the C++ object, and the check of `this` in every
// method, which fails with "<name>.<method>: <missingInstanceText>" (by
// default "this is no <name>"). One line in a registration table installs it
// (jsregistry.h).
//
// What a class may declare besides its name (what it does not declare it
// does not have):
//   Private (template argument)  the C++ object an instance carries, owned
//                                by the instance; void when it carries none.
//   construct                    makes the C++ object from the arguments, or
//                                reports an error and gives null; a class
//                                with a constructor is installed as a global
//                                constructor with its prototype.
//   instanceName                 without a constructor: the class has one
//                                object, without prototype, defined on the
//                                global under this name (read-only).
//   methods, properties          JSFunctionSpec / JSPropertySpec tables of the
//                                prototype (or of the one object); natives
//                                made with method<&f> check `this` first,
//                                and end the script when a stop came during
//                                the call (jsstop.h heedStop). A
//                                method declared with JSFUN_CONSTRUCTOR is
//                                refused under `new` with the class's own
//                                "<name>.<method> is not a constructor".
//   aliases                      MethodAlias table: second names of methods,
//                                the same function under another name.
//   initialize                   bool (JSContext*, JS::HandleObject, Private&,
//                                const JS::CallArgs&): sets up a new instance
//                                once it carries its C++ object (own
//                                properties, say); the arguments tell a call
//                                with `new` from one without.
//   convert                      the conversion hook (see ConvertHook);
//                                refuseEveryConversion and refuseInstanceConversion
//                                serve classes without a primitive value.
//   conversionVerb               the verb of their refusals where a class has
//                                always said "cannot" (by default "can not").
//   missingInstanceText          the text of a method called on anything but
//                                an instance.
//   parentClass                  const JSClass* (): a class installed
//                                before this one whose prototype becomes
//                                the prototype of this class's prototype,
//                                so its methods and accessors are inherited.
//   resolve, enumerate           the engine's lazy-property hooks.
//   dynamicHooks                 properties that come from the private value
//                                (jsdynamic.h): instances are then handed to
//                                scripts as a Proxy in front of the object.
//
// Handing C++ values to scripts and taking them back (every class with a
// constructor and a copyable Private has these two):
//
//   JSObject* obj = QDJS_Object::wrap(cx, value);   // a new object holding a
//       // copy of value, with the class's prototype of the current global;
//       // null (and a pending exception) when the engine refuses
//   const QD_API_Object* o = QDJS_Object::unwrap(v); // the value inside an
//       // instance (or its Proxy), null for anything else: never reports
//
// Accessors made with getter<&f> read undefined on the class prototype (an
// object of the class without private value) and check `this` like methods
// everywhere else. The conversion hook is reached through Symbol.toPrimitive
// on the prototype; it gets the object (the target of a Proxy) and must
// expect the prototype, which carries no private value.
//
// The layer keeps each class's prototype in the first application slot of
// the global object it was installed on (the one reserved slot it uses).

#include <js/Object.h>
#include <jsapi.h>

#include <memory>
#include <type_traits>

#include "api/javascript/engine/jsdynamic.h"
#include "api/javascript/engine/jsstop.h"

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

// What the collector is told a private value holds on the heap besides the
// object: a handle's own record and the strings and lists behind it. Without
// it, a loop that makes many small objects grows the heap by fresh pages
// between collections instead of reusing what the last ones freed.
constexpr size_t PRIVATE_HEAP_BYTES = 512;

inline void adoptPrivate(JSObject* obj, void* data) {
    setPrivate(obj, data);
    if (data) JS::AddAssociatedMemory(obj, PRIVATE_HEAP_BYTES, JS::MemoryUse::Embedding1);
}

// A conversion hook is asked for a primitive value of the object: the type
// is JSTYPE_STRING (the object used as a string), JSTYPE_NUMBER (as a
// number) or JSTYPE_UNDEFINED (no preference, as for + and ==). It sets the
// result and returns true, or reports an error and returns false.
using ConvertHook = bool (*)(JSContext* cx, JS::HandleObject obj, JSType type,
                             JS::MutableHandleValue result);

// Reports "<className>.convert: <verb> convert to type <type name>" and
// gives false: the refusal of a conversion hook.
[[nodiscard]] bool refuseConversion(JSContext* cx, const char* className, JSType type,
                                    const char* verb = "can not");
// What an object without conversion hook converts to (valueOf, toString).
[[nodiscard]] bool ordinaryConversion(JSContext* cx, JS::HandleObject obj, JSType type,
                                      JS::MutableHandleValue result);

// A second name of a method: `alias` is made the same function as `method`,
// so both report under the method's own name. Tables end with {nullptr, nullptr}.
struct MethodAlias {
    const char* alias;
    const char* method;
};

namespace detail {

// The parts every script class shares, out of line.
// "<class>.<method>: <text>", without a text "<class>.<method>: this is no <class>".
[[nodiscard]] bool reportMissingInstance(JSContext* cx, const JS::CallArgs& args,
                                         const char* className, const char* text);
[[nodiscard]] bool reportNotConstructed(JSContext* cx, const char* className);
// "<class>.<method> is not a constructor".
[[nodiscard]] bool reportNotAConstructor(JSContext* cx, const JS::CallArgs& args,
                                         const char* className);
[[nodiscard]] bool defineAliases(JSContext* cx, JS::HandleObject target,
                                 const MethodAlias* aliases);
[[nodiscard]] bool reportNoConvertHook(JSContext* cx);
// The hint argument of Symbol.toPrimitive as a type.
JSType conversionHint(JSContext* cx, const JS::CallArgs& args);
// An object of the class for the constructor call: with `new` it inherits
// from new.target's prototype, without it from the constructor's own.
JSObject* newInstance(JSContext* cx, const JSClass* clasp, const JS::CallArgs& args);
// Installs `toPrimitive` as the Symbol.toPrimitive method of `target`.
[[nodiscard]] bool defineToPrimitive(JSContext* cx, JS::HandleObject target, JSNative toPrimitive);
[[nodiscard]] bool defineSingleInstance(JSContext* cx, JS::HandleObject global,
                                        JS::HandleObject instance, const char* name);
// The prototypes of the classes installed on a global, by class.
[[nodiscard]] bool registerPrototype(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                                     JS::HandleObject proto);
// The class's prototype on the current global; null (with a report) when the
// class was not installed there.
JSObject* classPrototype(JSContext* cx, const JSClass* clasp);
// Deletes the global constructor `name` and the "constructor" of the class's
// prototype on the current global.
[[nodiscard]] bool removeConstructor(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                                     const char* name);

// Whether a class declares a member: its own declaration, not the default of
// ScriptClass (a null pointer) that the declaration hides.
template <typename T>
constexpr bool declared(T) {
    return true;
}
constexpr bool declared(const std::nullptr_t*) {
    return false;
}

}  // namespace detail

template <typename Derived, typename Private = void>
class ScriptClass {
  public:
    // What a class leaves out it does not have: its own declaration of one of
    // these names hides the default here.
    static constexpr std::nullptr_t construct = nullptr, initialize = nullptr,
                                    parentClass = nullptr, methods = nullptr, properties = nullptr,
                                    aliases = nullptr, convert = nullptr, resolve = nullptr,
                                    enumerate = nullptr, dynamicHooks = nullptr,
                                    missingInstanceText = nullptr, conversionVerb = nullptr;

    static const JSClass* jsClass() { return &classRecord; }

    // The object of the class behind `value` (itself, or the target of its
    // Proxy), else null; the prototype counts.
    static JSObject* objectOf(const JS::Value& value) {
        if (!value.isObject()) return nullptr;
        JSObject* obj = unwrapProxy(&value.toObject());
        return obj && JS::GetClass(obj) == &classRecord ? obj : nullptr;
    }

    // The C++ object of `value` when it is an instance of the class (or its
    // Proxy), else null.
    static Private* instanceOf(const JS::Value& value) {
        JSObject* obj = objectOf(value);
        return obj ? privateOf<Private>(obj) : nullptr;
    }
    static Private* unwrap(const JS::Value& value) { return instanceOf(value); }

    // The class prototype: an object of the class without private value.
    static bool isPrototype(const JS::Value& value) {
        JSObject* obj = objectOf(value);
        return obj && !privateOf<Private>(obj);
    }

    // A new instance holding a copy of `value`, in its script form.
    template <typename P = Private>
    static JSObject* wrap(JSContext* cx, const P& value) {
        return newObject(cx, std::make_unique<P>(value));
    }

    // A new instance that takes over `data`, in its script form.
    template <typename P = Private>
    static JSObject* newObject(JSContext* cx, std::unique_ptr<P> data) {
        JS::RootedObject proto(cx, detail::classPrototype(cx, &classRecord));
        if (!proto) return nullptr;
        JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &classRecord, proto));
        if (!obj) return nullptr;
        adoptPrivate(obj, data.release());
        return scriptForm(cx, obj);
    }

    // Defines the class on a global object: its constructor and prototype,
    // or its one object.
    [[nodiscard]] static bool install(JSContext* cx, JS::HandleObject global) {
        if constexpr (detail::declared(&Derived::construct)) {
            JS::RootedObject parent(cx);
            if constexpr (detail::declared(&Derived::parentClass)) {
                parent = detail::classPrototype(cx, Derived::parentClass());
                if (!parent) return false;
            }
            JS::RootedObject proto(
                cx, JS_InitClass(cx, global, parent, &classRecord, constructor, 0, propertyTable(),
                                 methodTable(), nullptr, nullptr));
            return proto && defineConvertHook(cx, proto) && defineAliases(cx, proto) &&
                   detail::registerPrototype(cx, global, &classRecord, proto);
        } else {
            JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &classRecord, nullptr));
            return obj && (!methodTable() || JS_DefineFunctions(cx, obj, methodTable())) &&
                   (!propertyTable() || JS_DefineProperties(cx, obj, propertyTable())) &&
                   defineConvertHook(cx, obj) && defineAliases(cx, obj) &&
                   detail::defineSingleInstance(cx, global, obj, Derived::instanceName);
        }
    }

    // Installs the class with its prototype but without its constructor:
    // neither the global nor the prototype names it afterwards, so scripts
    // use objects the program makes and cannot make new ones.
    [[nodiscard]] static bool installWithoutConstructor(JSContext* cx, JS::HandleObject global) {
        static_assert(detail::declared(&Derived::construct), "only a class with a constructor");
        return Derived::install(cx, global) &&
               detail::removeConstructor(cx, global, &classRecord, Derived::name);
    }

  protected:
    // The native of a method `bool f(JSContext*, const JS::CallArgs&, Private&)`
    // (or a property getter or setter of that form). A method that waited
    // (on a peer, say) when a stop came ends the script (heedStop).
    template <auto function>
    static bool method(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (args.isConstructing()) return detail::reportNotAConstructor(cx, args, Derived::name);
        Private* self = instanceOf(args.thisv());
        if (!self)
            return detail::reportMissingInstance(cx, args, Derived::name,
                                                 Derived::missingInstanceText);
        return heedStop(cx, function(cx, args, *self));
    }

    // The native of an accessor `bool f(JSContext*, const JS::CallArgs&, Private&)`:
    // as method, but on the class prototype it reads undefined.
    template <auto function>
    static bool getter(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (isPrototype(args.thisv())) {
            args.rval().setUndefined();
            return true;
        }
        return method<function>(cx, argc, vp);
    }

    // The conversion hooks of a class whose instances have no primitive
    // value, declared as
    //   static constexpr jse::ConvertHook convert = refuseEveryConversion;
    // The first refuses every conversion in the class's name; the second
    // refuses those of instances, while the class prototype converts as an
    // ordinary object.
    static bool refuseEveryConversion(JSContext* cx, JS::HandleObject, JSType type,
                                      JS::MutableHandleValue) {
        return jse::refuseConversion(cx, Derived::name, type, refusalVerb());
    }
    static bool refuseInstanceConversion(JSContext* cx, JS::HandleObject obj, JSType type,
                                         JS::MutableHandleValue result) {
        if (!privateOf<Private>(obj)) return ordinaryConversion(cx, obj, type, result);
        return jse::refuseConversion(cx, Derived::name, type, refusalVerb());
    }

    // The object scripts get for an instance: a Proxy when the class has
    // dynamic properties, else the object itself.
    static JSObject* scriptForm(JSContext* cx, JS::HandleObject obj) {
        if constexpr (detail::declared(&Derived::dynamicHooks)) {
            return newDynamicProxy(cx, obj, &Derived::dynamicHooks);
        }
        return obj;
    }

  private:
    static bool constructor(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        std::unique_ptr<Private> data = Derived::construct(cx, args);
        if (!heedStop(cx, data != nullptr)) return false;
        JS::RootedObject obj(cx, detail::newInstance(cx, &classRecord, args));
        if (!obj) return detail::reportNotConstructed(cx, Derived::name);
        Private* self = data.release();
        adoptPrivate(obj, self);
        if constexpr (detail::declared(&Derived::initialize)) {
            if (!Derived::initialize(cx, obj, *self, args)) return false;
        }
        JSObject* scripted = scriptForm(cx, obj);
        if (!scripted) return false;
        args.rval().setObject(*scripted);
        return true;
    }

    static void finalize(JS::GCContext*, JSObject* obj) {
        if constexpr (!std::is_void_v<Private>) {
            Private* data = privateOf<Private>(obj);
            if (!data) return;
            JS::RemoveAssociatedMemory(obj, PRIVATE_HEAP_BYTES, JS::MemoryUse::Embedding1);
            delete data;
        }
    }

    static bool toPrimitive(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        JS::RootedObject self(cx, objectOf(args.thisv()));
        if (!self) return detail::reportNoConvertHook(cx);
        return Derived::convert(cx, self, detail::conversionHint(cx, args), args.rval());
    }

    static bool defineConvertHook(JSContext* cx, JS::HandleObject target) {
        if constexpr (detail::declared(&Derived::convert))
            return detail::defineToPrimitive(cx, target, toPrimitive);
        return true;
    }

    static const char* refusalVerb() {
        if constexpr (detail::declared(&Derived::conversionVerb)) return Derived::conversionVerb;
        return "can not";
    }

    static bool defineAliases(JSContext* cx, JS::HandleObject target) {
        if constexpr (detail::declared(&Derived::aliases))
            return detail::defineAliases(cx, target, Derived::aliases);
        return true;
    }

    static const JSFunctionSpec* methodTable() { return Derived::methods; }
    static const JSPropertySpec* propertyTable() { return Derived::properties; }

    static const JSClassOps classOps;
    static const JSClass classRecord;
};

template <typename Derived, typename Private>
const JSClassOps ScriptClass<Derived, Private>::classOps = {
    nullptr,                                       // addProperty
    nullptr,                                       // delProperty
    Derived::enumerate,                            // enumerate
    nullptr,                                       // newEnumerate
    Derived::resolve,                              // resolve
    nullptr,                                       // mayResolve
    std::is_void_v<Private> ? nullptr : finalize,  // finalize
    nullptr,                                       // call
    nullptr,                                       // construct
    nullptr,                                       // trace
};

template <typename Derived, typename Private>
const JSClass ScriptClass<Derived, Private>::classRecord = {
    Derived::name, std::is_void_v<Private> ? 0u : PRIVATE_CLASS_FLAGS, &classOps, nullptr, nullptr,
    nullptr};

}  // namespace jse

#endif
