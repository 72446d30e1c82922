#ifndef QD_API_JAVASCRIPT_QDJSERROR_H
#define QD_API_JAVASCRIPT_QDJSERROR_H

// The script classes QD_API_Error (an operation's outcome: a list of
// reasons, reachable as the elements 0 to length-1) and QD_API_Reason (one
// reason with its numbers, quote and file, and its text in a language).
//
// Other bindings hand errors to scripts and take them back with
//
//   JSObject* e = QDJS_Error::wrap(cx, error);     // shares error's reasons
//   const QD_API_Error* mine = QDJS_Error::unwrap(value);   // null: none
//
// and likewise QDJS_Reason::wrap / unwrap for one reason (a deep copy).

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api_error.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsvalues.h"

class QDJS_Error : public qdjs::ListClass<QDJS_Error, QD_API_Error, JSPROP_PERMANENT> {
  public:
    static constexpr const char* name = "QD_API_Error";
    static const JSFunctionSpec methods[];
    static std::unique_ptr<QD_API_Error> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseInstanceConversion;
    // The reasons as read-only elements, made when first touched.
    static bool resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
    static bool enumerate(JSContext* cx, JS::HandleObject obj);
};

class QDJS_Reason : public jse::ScriptClass<QDJS_Reason, QD_API_Reason> {
  public:
    static constexpr const char* name = "QD_API_Reason";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static std::unique_ptr<QD_API_Reason> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;
};

#endif
