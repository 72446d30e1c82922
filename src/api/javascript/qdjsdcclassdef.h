#ifndef QD_API_JAVASCRIPT_QDJSDCCLASSDEF_H
#define QD_API_JAVASCRIPT_QDJSDCCLASSDEF_H

// The script class QD_DC_API_ClassDefinition: a document class, shared
// with the class model.
//
//   c.name, c.derivable
//   c.superclass        its first superclass (an empty one for none)
//   c.members           a QD_DC_API_MemberSpecArray of its own data members
//   c.methods           a QD_DC_API_MethodArray of its own methods
//   c.isa(nameOrClass)  whether it or an ancestor has that name
//   c.methodsByName(n)  its methods of that name, then its ancestors'
//
//   JSObject* o = QDJS_QD_DC_API_ClassDefinition::wrap(cx, definition);
//   const QD_DC_API_ClassDefinition* mine = QDJS_QD_DC_API_ClassDefinition::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"

class QDJS_QD_DC_API_ClassDefinition
    : public qdjs::DCValueClass<QDJS_QD_DC_API_ClassDefinition, QD_DC_API_ClassDefinition> {
  public:
    static constexpr const char* name = "QD_DC_API_ClassDefinition";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_ClassDefinition";
    static constexpr const char* trace = "DEB_JS_QDJSCLASSDEF";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_ClassDefinition.constructor: too many arguments";
    static constexpr const char* conversionVerb = "cannot";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
};

#endif
