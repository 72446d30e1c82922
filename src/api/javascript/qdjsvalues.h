#ifndef QD_API_JAVASCRIPT_QDJSVALUES_H
#define QD_API_JAVASCRIPT_QDJSVALUES_H

// Conversions between script values and the client API's strings, shared by
// the value script classes.

#include <jsapi.h>

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsclass.h"
#include "common/utils/str.h"

namespace qdjs {

QD_API_String apiString(const std::string& bytes);
RString coreString(const std::string& bytes);
JSString* newString(JSContext* cx, const QD_API_String& text);
JSString* newString(JSContext* cx, const RString& text);
// Sets the result to a new string of the text; false when the engine refuses.
[[nodiscard]] bool returnString(JSContext* cx, const JS::CallArgs& args, const QD_API_String& text);
[[nodiscard]] bool returnString(JSContext* cx, const JS::CallArgs& args, const RString& text);
JSObject* newStringArray(JSContext* cx, const QD_API_StringArray& strings);

// How the elements of a script array become texts.
enum ElementRule {
    STRING_ELEMENTS,       // every element must be a string
    ANY_ELEMENT,           // every element is converted as String() does
    CONVERTIBLE_ELEMENTS,  // as ANY_ELEMENT; an element whose conversion throws is passed over
    ONLY_STRINGS           // the string elements; every other element is passed over
};
// The elements in order. False when an element cannot be read or converted
// (an exception is pending; under CONVERTIBLE_ELEMENTS only when the engine
// was interrupted) or, under STRING_ELEMENTS, is no string (nothing is
// pending).
[[nodiscard]] bool arrayTexts(JSContext* cx, JS::HandleObject array, ElementRule rule,
                              std::vector<std::string>& texts);
// The texts as a sorted set; empty texts are left out when `skipEmpty`.
QD_API_StringArray stringSet(const std::vector<std::string>& texts, bool skipEmpty);

// The accessor of a list's "length" and "count": how many elements it holds.
template <typename List>
bool elementCount(JSContext*, const JS::CallArgs& args, List& list) {
    args.rval().setInt32(list.count());
    return true;
}

// The base of the script classes whose instances are lists of the client
// API: `length` and `count` both read the number of elements through
// `count`, with the attributes `countAttrs`. A family with a base of its own
// (a shared constructor) names it as `Base`.
template <typename Derived, typename List, unsigned countAttrs,
          typename Base = jse::ScriptClass<Derived, List>,
          bool (*count)(JSContext*, const JS::CallArgs&, List&) = &elementCount<List>>
class ListClass : public Base {
  public:
    static const JSPropertySpec properties[];
};

template <typename Derived, typename List, unsigned countAttrs, typename Base,
          bool (*count)(JSContext*, const JS::CallArgs&, List&)>
const JSPropertySpec ListClass<Derived, List, countAttrs, Base, count>::properties[] = {
    JS_PSG("length", ListClass::template getter<count>, countAttrs),
    JS_PSG("count", ListClass::template getter<count>, countAttrs),
    JS_PS_END,
};

// A list's method that adds the one element it is given, an object of
// ElementClass, through `add`. Its refusals, under `function`, name the
// element class: "Must have 1 argument (<name>)", "Argument must be of
// type <name>".
template <typename ElementClass, typename Add>
bool addElement(JSContext* cx, const JS::CallArgs& call, const char* function, Add add) {
    jse::NativeArgs args(cx, call, function);
    if (args.length() != 1)
        return args.fail(
            (std::string("Must have 1 argument (") + ElementClass::name + ")").c_str());
    const auto* element = ElementClass::unwrap(call[0]);
    if (!element)
        return args.fail((std::string("Argument must be of type ") + ElementClass::name).c_str());
    add(*element);
    return args.returnUndefined();
}

// The name of a property id as bytes: false for an index or a symbol.
[[nodiscard]] bool propertyName(JSContext* cx, JS::HandleId id, std::string& name);

}  // namespace qdjs

#endif
