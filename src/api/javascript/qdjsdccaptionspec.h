#ifndef QD_API_JAVASCRIPT_QDJSDCCAPTIONSPEC_H
#define QD_API_JAVASCRIPT_QDJSDCCAPTIONSPEC_H

// The script class QD_DC_API_CaptionSpec: the captions of a method, a data
// member, a parameter or an allowed value, one text per language. Its
// properties are the captions themselves, named by language code:
//
//   m.caption.en          // the English caption, or undefined
//   m.caption.ge          // the German one: legacy codes name their language
//   for (var l in m.caption) ...   // the canonical codes, in language order
//
// A caption read once stays on the object (read-only). Scripts cannot make
// caption specs: there is no global constructor, and the objects inherit
// from Object.prototype.
//
//   JSObject* c = QDJS_QD_DC_API_CaptionSpec::wrap(cx, captions);   // a copy
//   const QD_DC_API_CaptionSpec* mine = QDJS_QD_DC_API_CaptionSpec::unwrap(value);

#include <jsapi.h>

#include "api/javascript/engine/jsclass.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"

class QDJS_QD_DC_API_CaptionSpec
    : public jse::ScriptClass<QDJS_QD_DC_API_CaptionSpec, QD_DC_API_CaptionSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_CaptionSpec";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_CaptionSpec";

    // A new object holding a copy of captions (null, an exception pending,
    // when the engine refuses).
    static JSObject* wrap(JSContext* cx, const QD_DC_API_CaptionSpec& captions);

    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
};

#endif
