#ifndef QD_API_JAVASCRIPT_QDJSDCPOINTER_H
#define QD_API_JAVASCRIPT_QDJSDCPOINTER_H

// The script class QD_DC_API_Pointer: a reference to one instance of a
// document class, read only.
//
//   p.objectidentifier   the instance's global id ("" for none)
//   p.object             a copy of its server object (a QD_API_Object)
//   p.classdefinition    its class (a QD_DC_API_ClassDefinition)
//
//   JSObject* p = QDJS_QD_DC_API_Pointer::wrap(cx, pointer);  // shares the instance
//   const QD_DC_API_Pointer* mine = QDJS_QD_DC_API_Pointer::unwrap(value);
//
// `new QD_DC_API_Pointer()` refers to no instance; it takes no arguments.

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"

class QDJS_QD_DC_API_Pointer
    : public qdjs::DCValueClass<QDJS_QD_DC_API_Pointer, QD_DC_API_Pointer> {
  public:
    static constexpr const char* name = "QD_DC_API_Pointer";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_Pointer";
    static constexpr const char* trace = "DEB_JS_QDJSPtr";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_Pointer.constructor: cannot accept args (yet)";
    static const JSPropertySpec properties[];
    static bool convert(JSContext* cx, JS::HandleObject obj, JSType type,
                        JS::MutableHandleValue result);
};

#endif
