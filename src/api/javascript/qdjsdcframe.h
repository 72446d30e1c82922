#ifndef QD_API_JAVASCRIPT_QDJSDCFRAME_H
#define QD_API_JAVASCRIPT_QDJSDCFRAME_H

// What the value script classes of the document-class API share: objects
// that own one copy of a class-model value (a class definition, a method, a
// member or parameter description, captions, allowed values) and answer
// read-only properties from it.
//
// Their conventions, which scripts have long relied on:
// - the constructor takes no arguments and gives an empty value, with or
//   without `new`;
// - every property reads afresh from the value: a nested value comes back
//   as a new object each time; on the class prototype it reads undefined;
// - a value object converts to nothing but itself: using one as a number or
//   a string is a script error; the prototype of a single-value class
//   converts like a plain object;
// - the lists (member specs, parameter specs, methods) make their elements
//   own properties the first time a script asks for an index or a name, so
//   an element named like a property of the prototype (`length`, say)
//   hides it on that list; the elements are read-only and permanent, and a
//   list's `length` and `count` always read the current number.

#include <js/PropertyAndElement.h>
#include <jsapi.h>

#include <memory>
#include <string>

#include "api/cplusplus/public/qd_api_string.h"
#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/verbose.h"

namespace qdjs {

// The attributes of the elements a list defines: enumerable, read-only,
// permanent.
constexpr unsigned DC_ELEMENT_ATTRS = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

// The constructor of a value class: an empty value, or `text` reported when
// there are arguments.
template <typename Value>
std::unique_ptr<Value> dcConstructEmpty(JSContext* cx, const JS::CallArgs& args, const char* text);
[[nodiscard]] bool dcRefuseArguments(JSContext* cx, const JS::CallArgs& args, const char* text);

template <typename Value>
std::unique_ptr<Value> dcConstructEmpty(JSContext* cx, const JS::CallArgs& args, const char* text) {
    if (!dcRefuseArguments(cx, args, text)) return nullptr;
    return std::make_unique<Value>();
}

// A nested value as the result: a new object of its script class.
template <typename ScriptClass, typename Value>
[[nodiscard]] bool dcReturnObject(JSContext* cx, const JS::CallArgs& args, const Value& value) {
    JSObject* obj = ScriptClass::wrap(cx, value);
    if (!obj) return false;
    args.rval().setObject(*obj);
    return true;
}

// The conversion hook of a single-value class: the prototype (`hasValue`
// false) converts like a plain object, an instance is refused with
// "<className>.convert: <verb> convert to type <type>".
[[nodiscard]] bool dcConvertSingleValue(JSContext* cx, JS::HandleObject obj, bool hasValue,
                                        JSType type, JS::MutableHandleValue result,
                                        const char* className, const char* verb);

// The base of the single-value classes: the constructor and the conversion
// hook above, with what differs between them declared by the class:
//   trace               the trace category of the constructor
//   constructorRefusal  the text of a constructor given arguments
//   conversionVerb      "cannot" or "can not", as the class always said
template <typename Derived, typename Value>
class DCValueClass : public jse::ScriptClass<Derived, Value> {
  public:
    static std::unique_ptr<Value> construct(JSContext* cx, const JS::CallArgs& args) {
        QD_TRACE(Derived::trace, "QDJS_" << Derived::name << "::constructor()");
        return dcConstructEmpty<Value>(cx, args, Derived::constructorRefusal);
    }
    static bool convert(JSContext* cx, JS::HandleObject obj, JSType type,
                        JS::MutableHandleValue result) {
        return dcConvertSingleValue(cx, obj, jse::privateOf<Value>(obj) != nullptr, type, result,
                                    Derived::name, Derived::conversionVerb);
    }
};

// The first checks of a method: "<function> is not a constructor" under
// `new`, then between min and max arguments ("missing argument", "too many
// arguments"). False after a report. `function` is the name args report
// under ("QD_DC_API_ClassDefinition.isa").
[[nodiscard]] bool dcMethodCall(const jse::NativeArgs& args, const char* function, unsigned min,
                                unsigned max);

// A method called on something that holds no value of its class (the
// prototype, another object through call or apply): "<function>: this is
// no <className>".
[[nodiscard]] bool dcNoInstance(const jse::NativeArgs& args, const char* className);

// Defines `value` on obj under `id` with the element attributes.
[[nodiscard]] bool dcDefineElement(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                                   JS::HandleValue value);
// The id of a name given as bytes (any bytes, NULs included); an index
// name such as "0" becomes the element id.
[[nodiscard]] bool dcNameId(JSContext* cx, const QD_API_String& name, JS::MutableHandleId id);

// The elements of a list class, found by index and by name. Traits gives
//   List, Element                  the wrapped list and element values
//   ElementClass                   the script class of an element (wrap)
//   at(list, index, element)       false outside 0..count-1
//   named(list, name, element)     the first of that name; false for none
//   nameOf(element)
//   enumerateByName                for-in lists the names (else the indexes)
template <typename Traits>
struct DCListElements {
    using List = typename Traits::List;
    using Element = typename Traits::Element;

    // The resolve hook: an index or a name the list has becomes an element
    // of the object; anything else goes on to the prototype.
    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
        *resolved = false;
        const List* list = jse::privateOf<List>(obj);
        if (!list) return true;
        Element element;
        if (id.isInt()) {
            if (!Traits::at(*list, id.toInt(), element)) return true;
        } else {
            std::string name;
            if (!id.isString() || !jse::stringBytes(cx, id.toString(), name)) return true;
            if (!Traits::named(*list, QD_API_String(name.data(), static_cast<int>(name.size())),
                               element))
                return true;
        }
        *resolved = true;
        return define(cx, obj, id, element);
    }

    // The enumerate hook: every element, in list order, under its index or
    // its name. Asking for each makes the resolve hook define those not
    // made yet; an element made before stays as it is.
    static bool enumerate(JSContext* cx, JS::HandleObject obj) {
        const List* list = jse::privateOf<List>(obj);
        if (!list) return true;
        JS::RootedId id(cx);
        for (int i = 0; i < list->count(); ++i) {
            Element element;
            if (!Traits::at(*list, i, element)) continue;
            if (Traits::enumerateByName) {
                if (!dcNameId(cx, Traits::nameOf(element), &id)) return false;
            } else {
                id = JS::PropertyKey::Int(i);
            }
            bool found = false;
            if (!JS_HasOwnPropertyById(cx, obj, id, &found)) return false;
        }
        return true;
    }

  private:
    static bool define(JSContext* cx, JS::HandleObject obj, JS::HandleId id,
                       const Element& element) {
        JSObject* made = Traits::ElementClass::wrap(cx, element);
        if (!made) return false;
        JS::RootedValue value(cx, JS::ObjectValue(*made));
        return dcDefineElement(cx, obj, id, value);
    }
};

}  // namespace qdjs

#endif
