#include "api/javascript/qdjsdcvalues.h"

#include <js/Array.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsattribute.h"
#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsobjectarray.h"
#include "api/javascript/qdjsvalues.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "common/utils/verbose.h"

namespace qdjs {

namespace {

// A value that does not hold what its type says is a broken value, not a
// reason to end the program: the script gets an error naming the type.
bool unreadable(JSContext* cx, const char* typeName) {
    return jse::reportError(cx, "dcvalue2jsval(): error getting %s value", typeName);
}

template <typename Scalar>
bool readScalar(JSContext* cx, const QD_DC_API_Value& value, const char* typeName, Scalar& scalar) {
    return !value.get(scalar).error() || unreadable(cx, typeName);
}

// The value read as Held and made a script value by make(held, result).
template <typename Held, typename Make>
bool converted(JSContext* cx, const QD_DC_API_Value& value, const char* typeName,
               JS::MutableHandleValue result, Make make) {
    Held held;
    if (value.get(held).error()) return unreadable(cx, typeName);
    return make(held, result);
}

bool setObject(JSObject* made, JS::MutableHandleValue result) {
    if (!made) return false;
    result.setObject(*made);
    return true;
}

// The value as a new object of Class holding a copy.
template <typename Class, typename Held>
bool wrapped(JSContext* cx, const QD_DC_API_Value& value, const char* typeName,
             JS::MutableHandleValue result) {
    return converted<Held>(cx, value, typeName, result,
                           [cx](const Held& held, JS::MutableHandleValue out) {
                               return setObject(Class::wrap(cx, held), out);
                           });
}

bool stringValue(JSContext* cx, const QD_DC_API_Value& value, JS::MutableHandleValue result) {
    return converted<QD_API_String>(cx, value, "QD_API_String", result,
                                    [cx](const QD_API_String& text, JS::MutableHandleValue out) {
                                        JSString* str = newString(cx, text);
                                        if (!str) return false;
                                        out.setString(str);
                                        return true;
                                    });
}

bool stringArrayValue(JSContext* cx, const QD_DC_API_Value& value, JS::MutableHandleValue result) {
    return converted<QD_API_StringArray>(
        cx, value, "QD_API_StringArray", result,
        [cx](const QD_API_StringArray& strings, JS::MutableHandleValue out) {
            return setObject(newStringArray(cx, strings), out);
        });
}

// The string forms of an Array's elements as a string array (sorted, no
// duplicates); an element without one is passed over.
bool stringArrayOf(JSContext* cx, JS::HandleObject array, QD_API_StringArray& strings) {
    std::vector<std::string> texts;
    if (!arrayTexts(cx, array, CONVERTIBLE_ELEMENTS, texts)) return false;
    strings = stringSet(texts, false);
    return true;
}

// The typed form of an object of one of the value classes.
template <typename Class>
bool held(JS::HandleValue value, QD_DC_API_Value& out) {
    const auto* mine = Class::unwrap(value);
    if (mine) out = QD_DC_API_Value(*mine);
    return mine != nullptr;
}

bool heldByValueClass(JS::HandleValue value, QD_DC_API_Value& out) {
    return held<QDJS_ObjectArray>(value, out) || held<QDJS_Error>(value, out) ||
           held<QDJS_Attribute>(value, out) || held<QDJS_Content>(value, out) ||
           held<QDJS_Object>(value, out) || held<QDJS_LanguageString>(value, out) ||
           held<QDJS_QD_DC_API_ParamSpecs>(value, out) ||
           held<QDJS_QD_DC_API_MemberSpecArray>(value, out) ||
           held<QDJS_QD_DC_API_Method>(value, out) ||
           held<QDJS_QD_DC_API_MethodArray>(value, out) ||
           held<QDJS_QD_DC_API_ClassDefinition>(value, out) ||
           held<QDJS_QD_DC_API_Pointer>(value, out);
}

}  // namespace

bool dcvalue2jsval(JSContext* cx, const QD_DC_API_Value& value, JS::MutableHandleValue result) {
    switch (value.type()) {
        case QD_DC_API_T_UNDEF:
            result.setUndefined();
            return true;
        case QD_DC_API_T_INTEGER: {
            int integer = 0;
            if (!readScalar(cx, value, "integer", integer)) return false;
            result.setInt32(integer);
            return true;
        }
        case QD_DC_API_T_FLOAT: {
            double number = 0;
            if (!readScalar(cx, value, "float", number)) return false;
            result.setDouble(number);
            return true;
        }
        case QD_DC_API_T_BOOLEAN: {
            bool flag = false;
            if (!readScalar(cx, value, "boolean", flag)) return false;
            result.setBoolean(flag);
            return true;
        }
        case QD_DC_API_T_STRING:
            return stringValue(cx, value, result);
        case QD_DC_API_T_OBJECT:
            return wrapped<QDJS_Object, QD_API_Object>(cx, value, "QD_API_Object", result);
        case QD_DC_API_T_OBJECTARRAY:
            return wrapped<QDJS_ObjectArray, QD_API_ObjectArray>(cx, value, "QD_API_ObjectArray",
                                                                 result);
        case QD_DC_API_T_CONTENT:
            return wrapped<QDJS_Content, QD_API_Content>(cx, value, "QD_API_Content", result);
        case QD_DC_API_T_STRINGARRAY:
            return stringArrayValue(cx, value, result);
        case QD_DC_API_T_ERROR:
            return wrapped<QDJS_Error, QD_API_Error>(cx, value, "QD_API_Error", result);
        case QD_DC_API_T_ATTRIBUTE:
            return wrapped<QDJS_Attribute, QD_API_Attribute>(cx, value, "QD_API_Attribute", result);
        case QD_DC_API_T_LANGUAGESTRING:
            return wrapped<QDJS_LanguageString, QD_API_LanguageString>(
                cx, value, "QD_API_LanguageString", result);
        case QD_DC_API_T_POINTER:
            return wrapped<QDJS_QD_DC_API_Pointer, QD_DC_API_Pointer>(cx, value,
                                                                      "QD_DC_API_Pointer", result);
        case QD_DC_API_T_CLASSDEFINITION:
            return wrapped<QDJS_QD_DC_API_ClassDefinition, QD_DC_API_ClassDefinition>(
                cx, value, "QD_DC_API_ClassDefinition", result);
        case QD_DC_API_T_MEMBERSPECARRAY:
            return wrapped<QDJS_QD_DC_API_MemberSpecArray, QD_DC_API_MemberSpecArray>(
                cx, value, "QD_DC_API_MemberSpecArray", result);
        case QD_DC_API_T_METHOD:
            return wrapped<QDJS_QD_DC_API_Method, QD_DC_API_Method>(cx, value, "QD_DC_API_Method",
                                                                    result);
        case QD_DC_API_T_METHODARRAY:
            return wrapped<QDJS_QD_DC_API_MethodArray, QD_DC_API_MethodArray>(
                cx, value, "QD_DC_API_MethodArray", result);
        case QD_DC_API_T_PARAMSPECS:
            return wrapped<QDJS_QD_DC_API_ParamSpecs, QD_DC_API_ParamSpecs>(
                cx, value, "QD_DC_API_ParamSpecs", result);
    }
    return jse::reportError(cx, "dcvalue2jsval(): forgot one (%d)", static_cast<int>(value.type()));
}

bool jsval2dcvalue(JSContext* cx, JS::HandleValue value, QD_DC_API_Value& out) {
    if (value.isString()) {
        std::string bytes;
        if (!jse::stringBytes(cx, value.toString(), bytes)) return false;
        out = QD_DC_API_Value(apiString(bytes));
        return true;
    }
    if (value.isInt32()) {
        out = QD_DC_API_Value(static_cast<int>(value.toInt32()));
        return true;
    }
    if (value.isNumber()) {
        out = QD_DC_API_Value(value.toNumber());
        return true;
    }
    if (value.isBoolean()) {
        out = QD_DC_API_Value(value.toBoolean());
        return true;
    }
    if (!value.isObject()) return false;
    if (heldByValueClass(value, out)) return true;
    bool isArray = false;
    JS::RootedObject obj(cx, &value.toObject());
    if (!JS::IsArrayObject(cx, obj, &isArray)) return false;
    if (!isArray) return false;
    QD_API_StringArray strings;
    if (!stringArrayOf(cx, obj, strings)) return false;
    out = QD_DC_API_Value(strings);
    return true;
}

bool jsobject2parameters(JSContext* cx, JS::HandleObject obj, QD_DC_API_Parameters& parameters) {
    std::vector<std::string> names;
    if (!jse::propertyNames(cx, obj, names)) return false;
    JS::RootedValue value(cx);
    for (const std::string& name : names) {
        QD_TRACE("DEB_DC_API_JS", "SSP_DC_JavaScriptInterpreter::prepareCallArgs(): key: " << name);
        JS::RootedId id(cx);
        if (!dcNameId(cx, apiString(name), &id) || !JS_GetPropertyById(cx, obj, id, &value))
            return false;
        QD_DC_API_Value typed;
        if (!jsval2dcvalue(cx, value, typed)) {
            if (JS_IsExceptionPending(cx)) return false;
            continue;  // no typed form: left out
        }
        (void)parameters.insert(apiString(name), typed);  // a second of one name is refused
    }
    return true;
}

JSObject* parameters2jsobject(JSContext* cx, const QD_DC_API_Parameters& parameters) {
    JS::RootedObject obj(cx, jse::newPlainObject(cx));
    if (!obj) return nullptr;
    JS::RootedValue value(cx);
    JS::RootedId id(cx);
    QD_API_String name;
    QD_DC_API_Value typed;
    for (int i = 0; parameters.get(i, name, typed); ++i) {
        if (!dcvalue2jsval(cx, typed, &value) || !dcNameId(cx, name, &id) ||
            !JS_DefinePropertyById(cx, obj, id, value, JSPROP_ENUMERATE))
            return nullptr;
    }
    value.setInt32(parameters.count());
    const unsigned fixed = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;
    if (!jse::defineProperty(cx, obj, "length", value, fixed) ||
        !jse::defineProperty(cx, obj, "count", value, fixed))
        return nullptr;
    return obj;
}

}  // namespace qdjs
