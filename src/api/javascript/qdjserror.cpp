#include "api/javascript/qdjserror.h"

#include <js/PropertyAndElement.h>

#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsvalues.h"
#include "common/errorhandler/messagehandler.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::apiString;
using qdjs::returnString;

// QD_API_Error

bool errorError(JSContext*, const JS::CallArgs& args, QD_API_Error& error) {
    args.rval().setBoolean(error.error());
    return true;
}

bool isSuchError(JSContext* cx, const JS::CallArgs& call, QD_API_Error& error) {
    jse::NativeArgs args(cx, call, "QD_API_Error.isSuchError");
    const char* text = "need exactly 2 integers as argument";
    int32_t source = 0;
    int32_t code = 0;
    if (!args.count(2, 2, text) || !args.integer(0, source, text) || !args.integer(1, code, text))
        return false;
    call.rval().setBoolean(error.isSuchError(source, code));
    return true;
}

bool add(JSContext* cx, const JS::CallArgs& call, QD_API_Error& error) {
    jse::NativeArgs args(cx, call, "QD_API_Error.add");
    const QD_API_Error* other = args.length() == 1 ? QDJS_Error::unwrap(call[0]) : nullptr;
    if (!other) return args.fail("argument must be a QD_API_Error");
    QD_API_Error added = *other;  // the argument may be this very error
    error.add(added);
    return args.returnUndefined();
}

// Defines reason `index` as a read-only element; false when there is none.
bool defineReason(JSContext* cx, JS::HandleObject obj, const QD_API_Error& error, int32_t index,
                  bool& defined) {
    QD_API_Reason reason;
    defined = error.reason(index, reason);
    if (!defined) return true;
    JS::RootedObject element(cx, QDJS_Reason::wrap(cx, reason));
    if (!element) return false;
    return JS_DefineElement(cx, obj, static_cast<uint32_t>(index), element,
                            JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT);
}

// QD_API_Reason

template <int (QD_API_Reason::*number)() const>
bool reasonNumber(JSContext*, const JS::CallArgs& args, QD_API_Reason& reason) {
    args.rval().setInt32((reason.*number)());
    return true;
}

template <QD_API_String (QD_API_Reason::*text)() const>
bool reasonText(JSContext* cx, const JS::CallArgs& args, QD_API_Reason& reason) {
    return returnString(cx, args, (reason.*text)());
}

bool description(JSContext* cx, const JS::CallArgs& call, QD_API_Reason& reason) {
    jse::NativeArgs args(cx, call, "QD_API_Reason.description()");
    if (args.length() < 1 || !call[0].isString())
        return args.fail("must have one argument (String)");
    std::string language;
    if (!args.bytes(0, language)) return false;
    if (QD_API_Reason::formatter_())
        return returnString(cx, call, reason.description(apiString(language)));
    // Without the client API's formatter the message catalogue is asked
    // directly: a reason it lacks gives its text for a missing message.
    MessageHandler catalogue;
    return returnString(cx, call, catalogue.message(reason.impl_(), QDLanguage(language.c_str())));
}

}  // namespace

const JSFunctionSpec QDJS_Error::methods[] = {
    JS_FN("error", method<&errorError>, 0, 0),
    JS_FN("isSuchError", method<&isSuchError>, 2, 0),
    JS_FN("add", method<&add>, 1, 0),
    JS_FS_END,
};

std::unique_ptr<QD_API_Error> QDJS_Error::construct(JSContext* cx, const JS::CallArgs& call) {
    QD_TRACE("DEB_JS_QDJSERROR", "QDJS_Error::error_constructor()");
    jse::NativeArgs args(cx, call, "QD_API_Error.constructor");
    if (args.length() == 0) return std::make_unique<QD_API_Error>();
    if (args.length() > 1) return args.refuse("argument must be a string or void");
    std::string text;
    if (!call[0].isString()) return args.refuse("argument must be a string");
    if (!args.bytes(0, text)) return nullptr;
    return std::make_unique<QD_API_Error>(apiString(text));
}

bool QDJS_Error::resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
    *resolved = false;
    const QD_API_Error* error = jse::privateOf<QD_API_Error>(obj);
    if (!error || !id.isInt()) return true;
    return defineReason(cx, obj, *error, id.toInt(), *resolved);
}

bool QDJS_Error::enumerate(JSContext* cx, JS::HandleObject obj) {
    const QD_API_Error* error = jse::privateOf<QD_API_Error>(obj);
    if (!error) return true;
    // Asking for each element resolves those not made yet; an element made
    // before stays as it is.
    for (int32_t i = 0; i < error->count(); ++i) {
        bool found = false;
        if (!JS_HasElement(cx, obj, static_cast<uint32_t>(i), &found)) return false;
        if (!found)
            return jse::reportError(cx, "QD_API_Error.enumerate: index is out of range (paranoia)");
    }
    return true;
}

const JSFunctionSpec QDJS_Reason::methods[] = {
    JS_FN("description", method<&description>, 1, 0),
    JS_FS_END,
};

const JSPropertySpec QDJS_Reason::properties[] = {
    JS_PSG("type", getter<&reasonNumber<&QD_API_Reason::type>>, JSPROP_PERMANENT),
    JS_PSG("source", getter<&reasonNumber<&QD_API_Reason::source>>, JSPROP_PERMANENT),
    JS_PSG("code", getter<&reasonNumber<&QD_API_Reason::code>>, JSPROP_PERMANENT),
    JS_PSG("quote", getter<&reasonText<&QD_API_Reason::quote>>, JSPROP_PERMANENT),
    JS_PSG("file", getter<&reasonText<&QD_API_Reason::file>>, JSPROP_PERMANENT),
    JS_PSG("xpos", getter<&reasonNumber<&QD_API_Reason::xpos>>, JSPROP_PERMANENT),
    JS_PS_END,
};

std::unique_ptr<QD_API_Reason> QDJS_Reason::construct(JSContext*, const JS::CallArgs&) {
    QD_TRACE("DEB_JS_QDJSREASON", "QDJS_Reason::reason_constructor()");
    return std::make_unique<QD_API_Reason>();
}
