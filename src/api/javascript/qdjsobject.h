#ifndef QD_API_JAVASCRIPT_QDJSOBJECT_H
#define QD_API_JAVASCRIPT_QDJSOBJECT_H

// The script class QD_API_Object: one object of the server, whose
// attributes are properties of the script object (read: the first value;
// assign a string or an array of strings; delete; for-in lists them).
//
//   JSObject* o = QDJS_Object::wrap(cx, object);        // a copy
//   const QD_API_Object* mine = QDJS_Object::unwrap(value);   // null: none
//
// Scripts get the object in its Proxy form (jsdynamic.h); unwrap accepts it.
// An attribute property, once read, keeps its string until the script
// assigns or deletes it; attribute() always reads the object itself.

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api_object.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsdynamic.h"
#include "api/javascript/qdjsvalues.h"

class QDJS_Object : public qdjs::ListClass<QDJS_Object, QD_API_Object, JSPROP_PERMANENT> {
  public:
    static constexpr const char* name = "QD_API_Object";
    static const JSFunctionSpec methods[];
    static const jse::DynamicHooks dynamicHooks;
    static std::unique_ptr<QD_API_Object> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
