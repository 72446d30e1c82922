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
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"

class QDJS_QD_DC_API_Pointer : public jse::ScriptClass<QDJS_QD_DC_API_Pointer, QD_DC_API_Pointer> {
  public:
    static constexpr const char* name = "QD_DC_API_Pointer";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_Pointer";
    static const JSPropertySpec properties[];
    static std::unique_ptr<QD_DC_API_Pointer> construct(JSContext* cx, const JS::CallArgs& args);
    static bool convert(JSContext* cx, JS::HandleObject obj, JSType type,
                        JS::MutableHandleValue result);
};

#endif
