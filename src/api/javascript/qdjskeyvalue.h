#ifndef QD_API_JAVASCRIPT_QDJSKEYVALUE_H
#define QD_API_JAVASCRIPT_QDJSKEYVALUE_H

// The script classes KeyValue (one header field: a name with its values)
// and KeyValueField (a list of fields, names compared without regard to
// case, whose fields are properties of the object; a string given to its
// constructor is read as URL form data).
//
//   JSObject* kv = QDJS_KeyValue::wrap(cx, field);         // a copy
//   JSObject* list = QDJS_KeyValueField::wrap(cx, fields); // a copy
//   const HeaderFields* mine = QDJS_KeyValueField::unwrap(value);
//
// A name or value set from a script never holds CR or LF: such a setting
// is refused, so no field can break a header block it is written into.
// Fields read from form data keep their decoded bytes.

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/engine/jsdynamic.h"
#include "api/javascript/qdjsvalues.h"
#include "common/http/hdrfields.h"

class QDJS_KeyValue : public jse::ScriptClass<QDJS_KeyValue, HeaderField> {
  public:
    static constexpr const char* name = "KeyValue";
    static const JSPropertySpec properties[];
    static std::unique_ptr<HeaderField> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

class QDJS_KeyValueField : public qdjs::ListClass<QDJS_KeyValueField, HeaderFields, 0> {
  public:
    static constexpr const char* name = "KeyValueField";
    static const JSFunctionSpec methods[];
    static const jse::DynamicHooks dynamicHooks;
    static std::unique_ptr<HeaderFields> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
