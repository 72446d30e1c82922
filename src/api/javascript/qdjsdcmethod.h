#ifndef QD_API_JAVASCRIPT_QDJSDCMETHOD_H
#define QD_API_JAVASCRIPT_QDJSDCMETHOD_H

// The script classes QD_DC_API_Method (one method of a document class) and
// QD_DC_API_MethodArray (an ordered list of methods, by index and by name).
//
//   m.name, m.access, m.signature, m.isstatic, m.language, m.context
//   m.params, m.paramspecs    a QD_DC_API_ParamSpecArray (a copy)
//   m.caption                 a QD_DC_API_CaptionSpec
//   m.classdefinition         a QD_DC_API_ClassDefinition on a copy of the
//                             owning class
//   list.length, list.count; list[i], list.name (the first of the name)
//   list.append(m)            adds a method to this list only
//
// A method object shares its method with the class model; a list object
// has its own list of them.
//
//   JSObject* o = QDJS_QD_DC_API_Method::wrap(cx, method);
//   const QD_DC_API_MethodArray* mine = QDJS_QD_DC_API_MethodArray::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"

class QDJS_QD_DC_API_Method : public qdjs::DCValueClass<QDJS_QD_DC_API_Method, QD_DC_API_Method> {
  public:
    static constexpr const char* name = "QD_DC_API_Method";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_Method";
    static constexpr const char* trace = "DEB_JS_QDJSMETHOD";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_Method.constructor: cannot accept args (yet)";
    static constexpr const char* conversionVerb = "can not";
    static const JSPropertySpec properties[];
};

class QDJS_QD_DC_API_MethodArray
    : public qdjs::DCElementList<QDJS_QD_DC_API_MethodArray, QD_DC_API_MethodArray,
                                 QDJS_QD_DC_API_Method> {
  public:
    static constexpr const char* name = "QD_DC_API_MethodArray";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_MethodArray";
    static constexpr const char* trace = "DEB_JS_QDJSMETHODARRAY";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MethodArray.constructor: too many arguments";
    static constexpr const char* conversionName = "QD_DC_API_MethodArray";
    static constexpr const char* conversionVerb = "can not";
    static constexpr bool enumerateByName = false;
    static const JSFunctionSpec methods[];
    template <typename Key>
    static bool element(const QD_DC_API_MethodArray& list, const Key& key, QD_DC_API_Method& out) {
        return list.method(key, out);
    }
};

#endif
