#ifndef QD_API_JAVASCRIPT_QDJSDCENUMSPEC_H
#define QD_API_JAVASCRIPT_QDJSDCENUMSPEC_H

// The script class QD_DC_API_EnumSpec: the allowed values of a parameter or
// a data member, in the order they were declared.
//
//   spec.length, spec.count     the number of values
//   for (var i in spec) ...     makes the elements 0..count-1, each a plain
//                               object { value, caption } (the value as a
//                               script value, its captions as a
//                               QD_DC_API_CaptionSpec)
//
// The elements exist only once the object has been enumerated: reading
// spec[0] before gives undefined.
//
//   JSObject* e = QDJS_QD_DC_API_EnumSpec::wrap(cx, values);   // a copy
//   const QD_DC_API_EnumSpec* mine = QDJS_QD_DC_API_EnumSpec::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"

class QDJS_QD_DC_API_EnumSpec
    : public qdjs::DCListClass<QDJS_QD_DC_API_EnumSpec, QD_DC_API_EnumSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_EnumSpec";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_EnumSpec";
    static constexpr const char* trace = "DEB_JS_QDJSENUMSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_EnumSpec.constructor: cannot accept args (yet)";
    static constexpr const char* conversionName = "QD_DC_API_EnumSpec";
    static constexpr const char* conversionVerb = "can not";
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
};

#endif
