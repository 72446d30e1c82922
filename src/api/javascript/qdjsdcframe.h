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
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjsvalues.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "common/utils/verbose.h"

namespace qdjs {

// The attributes of the elements a list defines: enumerable, read-only,
// permanent.
constexpr unsigned DC_ELEMENT_ATTRS = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

// True without arguments; else `text` is reported.
[[nodiscard]] bool dcRefuseArguments(JSContext* cx, const JS::CallArgs& args, const char* text);

// A nested value as the result: a new object of its script class.
template <typename ScriptClass, typename Value>
[[nodiscard]] bool dcReturnObject(JSContext* cx, const JS::CallArgs& args, const Value& value) {
    JSObject* obj = ScriptClass::wrap(cx, value);
    if (!obj) return false;
    args.rval().setObject(*obj);
    return true;
}

// Accessors (for getter<>) of one part of the value, which `read` gives:
// a text as a string, a nested value as a new object of ScriptClass.
//   JS_PSG("name", getter<&DCPart<&QD_DC_API_Method::name>::text>, 0)
//   JS_PSG("caption", getter<&DCPart<&QD_DC_API_Method::captionspec>::object<
//                                QDJS_QD_DC_API_CaptionSpec>>, 0)
template <auto read>
struct DCPart;
template <typename Value, typename Part, Part (Value::*read)() const>
struct DCPart<read> {
    static bool text(JSContext* cx, const JS::CallArgs& args, Value& value) {
        return returnString(cx, args, (value.*read)());
    }
    template <typename ScriptClass>
    static bool object(JSContext* cx, const JS::CallArgs& args, Value& value) {
        return dcReturnObject<ScriptClass>(cx, args, (value.*read)());
    }
};

// Accessors (for getter<>) of the parts that members, parameters and
// methods share, for each value that has them: the value type's name
// ("integer", "QD_DC_API_Pointer" ...), the access keyword ("public",
// "protected", "private") and the literal default as a script value.
template <typename Value>
bool dcTypeName(JSContext* cx, const JS::CallArgs& args, Value& value) {
    return returnString(cx, args, type2string(value.type()));
}
template <typename Value>
bool dcAccessKeyword(JSContext* cx, const JS::CallArgs& args, Value& value) {
    return returnString(cx, args, access2string(value.access()));
}
template <typename Value>
bool dcLiteralDefault(JSContext* cx, const JS::CallArgs& args, Value& value) {
    return dcvalue2jsval(cx, value.defaultspec().value(), args.rval());
}

// What every class of the family has: a constructor that takes no arguments
// and gives an empty value. The class declares
//   trace               the trace category of its hooks
//   constructorRefusal  the text of a constructor given arguments
template <typename Derived, typename Value>
class DCClassFrame : public jse::ScriptClass<Derived, Value> {
  public:
    using Held = Value;

    static std::unique_ptr<Value> construct(JSContext* cx, const JS::CallArgs& args) {
        QD_TRACE(Derived::trace, "QDJS_" << Derived::name << "::constructor()");
        if (!dcRefuseArguments(cx, args, Derived::constructorRefusal)) return nullptr;
        return std::make_unique<Value>();
    }
};

// The base of the single-value classes: the prototype converts like a
// plain object, an instance is refused with
// "<name>.convert: <conversionVerb> convert to type <type>".
template <typename Derived, typename Value>
class DCValueClass : public DCClassFrame<Derived, Value> {
  public:
    static constexpr jse::ConvertHook convert = DCValueClass::refuseInstanceConversion;
};

// The accessor of a list's "length" and "count", traced under the class's
// category.
template <typename Derived, typename List>
bool dcElementCount(JSContext* cx, const JS::CallArgs& args, List& list) {
    QD_TRACE(Derived::trace, "QDJS_" << Derived::name << "::getProperty(): length");
    return elementCount(cx, args, list);
}

// The base of the list classes: `length` and `count`, both the current
// number of elements, and a conversion refused on every object of the
// class, its prototype included, with
//   "<conversionName>.convert: <conversionVerb> convert to type <type>".
template <typename Derived, typename List>
class DCListClass : public ListClass<Derived, List, 0, DCClassFrame<Derived, List>,
                                     &dcElementCount<Derived, List>> {
  public:
    static bool convert(JSContext* cx, JS::HandleObject, JSType type, JS::MutableHandleValue) {
        return jse::refuseConversion(cx, Derived::conversionName, type, Derived::conversionVerb);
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

// The base of the lists whose elements are objects of ElementClass, found
// by index and by name. The class declares besides
//   enumerateByName              for-in lists the names (else the indexes)
//   element(list, key, element)  the element at an index (false outside
//                                0..count-1) or the first of a name (false
//                                for none)
template <typename Derived, typename List, typename ElementClass>
class DCElementList : public DCListClass<Derived, List> {
    using Element = typename ElementClass::Held;

  public:
    // The resolve hook: an index or a name the list has becomes an element
    // of the object; anything else goes on to the prototype.
    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
        QD_TRACE(Derived::trace, "QDJS_" << Derived::name << "::resolve()");
        *resolved = false;
        const List* list = jse::privateOf<List>(obj);
        if (!list) return true;
        Element element;
        if (id.isInt()) {
            if (!Derived::element(*list, id.toInt(), element)) return true;
        } else {
            std::string name;
            if (!id.isString() || !jse::stringBytes(cx, id.toString(), name)) return true;
            if (!Derived::element(*list, QD_API_String(name.data(), static_cast<int>(name.size())),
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
        QD_TRACE(Derived::trace, "QDJS_" << Derived::name << "::enumerate()");
        const List* list = jse::privateOf<List>(obj);
        if (!list) return true;
        JS::RootedId id(cx);
        for (int i = 0; i < list->count(); ++i) {
            Element element;
            if (!Derived::element(*list, i, element)) continue;
            if (Derived::enumerateByName) {
                if (!dcNameId(cx, element.name(), &id)) return false;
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
        JSObject* made = ElementClass::wrap(cx, element);
        if (!made) return false;
        JS::RootedValue value(cx, JS::ObjectValue(*made));
        return dcDefineElement(cx, obj, id, value);
    }
};

}  // namespace qdjs

#endif
