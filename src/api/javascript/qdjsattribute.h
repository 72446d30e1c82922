#ifndef QD_API_JAVASCRIPT_QDJSATTRIBUTE_H
#define QD_API_JAVASCRIPT_QDJSATTRIBUTE_H

// The script classes QD_API_Attribute (a key with a sorted set of values)
// and QD_API_LanguageString (a text with its language).
//
//   JSObject* a = QDJS_Attribute::wrap(cx, attribute);        // a copy
//   const QD_API_Attribute* mine = QDJS_Attribute::unwrap(value);
//   JSObject* s = QDJS_LanguageString::wrap(cx, languageString);
//   const QD_API_LanguageString* text = QDJS_LanguageString::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api_attribute.h"
#include "api/cplusplus/public/qd_api_languagestring.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_Attribute : public jse::ScriptClass<QDJS_Attribute, QD_API_Attribute> {
  public:
    static constexpr const char* name = "QD_API_Attribute";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static std::unique_ptr<QD_API_Attribute> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

class QDJS_LanguageString : public jse::ScriptClass<QDJS_LanguageString, QD_API_LanguageString> {
  public:
    static constexpr const char* name = "QD_API_LanguageString";
    static const JSPropertySpec properties[];
    static std::unique_ptr<QD_API_LanguageString> construct(JSContext* cx,
                                                            const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseInstanceConversion;
    static constexpr const char* conversionVerb = "cannot";
};

#endif
