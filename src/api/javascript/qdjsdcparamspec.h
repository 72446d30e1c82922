#ifndef QD_API_JAVASCRIPT_QDJSDCPARAMSPEC_H
#define QD_API_JAVASCRIPT_QDJSDCPARAMSPEC_H

// The script classes QD_DC_API_ParamSpec (one parameter of a method) and
// QD_DC_API_ParamSpecArray (a method's parameters, by index and by name;
// for-in lists the names).
//
//   p.type, p.name, p.necessity ("required", "optional"), p.inout ("in",
//   "out", "inout"); p.def (the literal default), p.values (a
//   QD_DC_API_EnumSpec), p.range ({lower, upper}, each only when bounded),
//   p.caption (a QD_DC_API_CaptionSpec); each reads undefined when the
//   parameter has no such part
//   p.parse(text)                 becomes the parameter the text describes;
//                                 gives a QD_API_Error (no reasons: done)
//   list.parse([texts])           becomes the list of the texts, read in
//                                 sorted order, duplicates dropped
//   list.filldefaults(goid, server)   { error, paramspecs }: a copy whose
//                                 defaults taken from the instance goid are
//                                 filled in, through a QD_DC_API_Server
//
//   JSObject* l = QDJS_QD_DC_API_ParamSpecs::wrap(cx, specs);   // a copy
//   const QD_DC_API_ParamSpecs* mine = QDJS_QD_DC_API_ParamSpecs::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_paramspecs.h"

class QDJS_QD_DC_API_ParamSpec
    : public qdjs::DCValueClass<QDJS_QD_DC_API_ParamSpec, QD_DC_API_ParamSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_ParamSpec";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_ParamSpec";
    static constexpr const char* trace = "DEB_JS_QDJSPARAMSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ParamSpec.constructor: cannot accept args (yet)";
    static constexpr const char* conversionVerb = "can not";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
};

// The parameter list; its script name is QD_DC_API_ParamSpecArray, while
// its messages name it QD_DC_API_ParamSpecs.
// The list's refusal of a conversion names the single spec, as it always has.
class QDJS_QD_DC_API_ParamSpecs
    : public qdjs::DCElementList<QDJS_QD_DC_API_ParamSpecs, QD_DC_API_ParamSpecs,
                                 QDJS_QD_DC_API_ParamSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_ParamSpecArray";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_ParamSpecArray";
    static constexpr const char* trace = "DEB_JS_QDJSPARAMSPECS";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ParamSpecs.constructor: cannot accept args (yet)";
    static constexpr const char* conversionName = "QD_DC_API_ParamSpec";
    static constexpr const char* conversionVerb = "can not";
    static constexpr bool enumerateByName = true;
    static const JSFunctionSpec methods[];
    template <typename Key>
    static bool element(const QD_DC_API_ParamSpecs& list, const Key& key,
                        QD_DC_API_ParamSpec& out) {
        return list.paramspec(key, out);
    }
};

#endif
