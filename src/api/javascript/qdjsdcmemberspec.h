#ifndef QD_API_JAVASCRIPT_QDJSDCMEMBERSPEC_H
#define QD_API_JAVASCRIPT_QDJSDCMEMBERSPEC_H

// The script classes QD_DC_API_MemberSpec (one data member of a document
// class) and QD_DC_API_MemberSpecArray (a class's own data members, by
// index and by name; for-in lists the names).
//
//   m.type      the value type's name ("integer", "QD_DC_API_Pointer" ...)
//   m.name, m.access ("public", "protected", "private")
//   m.values    a QD_DC_API_EnumSpec of the allowed values
//   m.def       the literal default as a script value; undefined for none
//               and for a default taken from the instance
//   m.caption   a QD_DC_API_CaptionSpec
//
//   JSObject* a = QDJS_QD_DC_API_MemberSpecArray::wrap(cx, members);   // a copy
//   const QD_DC_API_MemberSpec* m = QDJS_QD_DC_API_MemberSpec::unwrap(value);

#include <jsapi.h>

#include <memory>

#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"

class QDJS_QD_DC_API_MemberSpec
    : public qdjs::DCValueClass<QDJS_QD_DC_API_MemberSpec, QD_DC_API_MemberSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_MemberSpec";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_MemberSpec";
    static constexpr const char* trace = "DEB_JS_QDJSMEMBERSPEC";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MemberSpec.constructor: too many arguments";
    static constexpr const char* conversionVerb = "cannot";
    static const JSPropertySpec properties[];
};

class QDJS_QD_DC_API_MemberSpecArray
    : public qdjs::DCElementList<QDJS_QD_DC_API_MemberSpecArray, QD_DC_API_MemberSpecArray,
                                 QDJS_QD_DC_API_MemberSpec> {
  public:
    static constexpr const char* name = "QD_DC_API_MemberSpecArray";
    static constexpr const char* missingInstanceText = "this is no QD_DC_API_MemberSpecArray";
    static constexpr const char* trace = "DEB_JS_QDJSMEMBERSPECARRAY";
    static constexpr const char* constructorRefusal =
        "QD_DC_API_MemberSpecArray.constructor: too many arguments";
    static constexpr const char* conversionName = "QDJS_QD_DC_API_MemberSpecArray";
    static constexpr const char* conversionVerb = "cannot";
    static constexpr bool enumerateByName = true;
    template <typename Key>
    static bool element(const QD_DC_API_MemberSpecArray& list, const Key& key,
                        QD_DC_API_MemberSpec& out) {
        return list.memberspec(key, out);
    }
};

#endif
