#ifndef QD_API_JAVASCRIPT_QDJSOBJECTARRAY_H
#define QD_API_JAVASCRIPT_QDJSOBJECTARRAY_H

// The script class QD_API_ObjectArray: a list of server objects with the
// sort parameters the server delivered. Every read of an element gives a
// new QD_API_Object holding a copy; assigning a QD_API_Object to an index
// replaces that element; append and sort change the list.
//
//   JSObject* a = QDJS_ObjectArray::wrap(cx, objects);       // a copy
//   const QD_API_ObjectArray* mine = QDJS_ObjectArray::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsdynamic.h"
#include "api/javascript/qdjsvalues.h"

class QDJS_ObjectArray
    : public qdjs::ListClass<QDJS_ObjectArray, QD_API_ObjectArray, JSPROP_PERMANENT> {
  public:
    static constexpr const char* name = "QD_API_ObjectArray";
    static const JSFunctionSpec methods[];
    static const jse::DynamicHooks dynamicHooks;
    static std::unique_ptr<QD_API_ObjectArray> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
