// The way back from a method's argument object into its argument list.

#include <js/Conversions.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/qdjsconversions.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// The new value of an entry of `type` from the script value; null when the
// value leaves the entry as it was. False when a conversion failed (an
// exception is pending).
bool outValue(JSContext* cx, SSP_Type type, JS::HandleValue value, SSP_ValuePtr& result) {
    switch (type.code()) {
        case SSP_Type::T_STRING: {
            std::string bytes;
            if (!jse::valueToBytes(cx, value, bytes)) return false;
            result = new SSP_Value_String(RString(bytes.data(), static_cast<int>(bytes.size())));
            return true;
        }
        case SSP_Type::T_INTEGER: {
            int32_t number = 0;
            if (!jse::toInt32Rounded(cx, value, number)) {
                if (JS_IsExceptionPending(cx)) return false;
                std::string bytes;
                if (!jse::valueToBytes(cx, value, bytes)) return false;
                return jse::reportError(cx, "can't convert %s to an integer", bytes.c_str());
            }
            result = new SSP_Value_Integer(number);
            return true;
        }
        case SSP_Type::T_FLOAT: {
            double number = 0;
            if (!JS::ToNumber(cx, value, &number)) return false;
            result = new SSP_Value_Float(number);
            return true;
        }
        case SSP_Type::T_BOOLEAN:
            result = new SSP_Value_Boolean(JS::ToBoolean(value));
            return true;
        case SSP_Type::T_QD_API_STRINGARRAY: {
            if (!value.isObject()) return true;
            JS::RootedObject array(cx, &value.toObject());
            SortedArray<RString> texts;
            (void)jsval2stringset(cx, array, texts);  // elements without a string form are left out
            QD_API_StringArray strings;
            for (int i = 0; i < texts.count(); ++i)
                strings.insert(QD_API_String(texts[i].c_str(), texts[i].length()));
            result = new SSP_Value_QD_API_StringArray(strings);
            return true;
        }
        default: {
            // The object types: only an object of the type's own script class
            // with a value (an array would be read as a string array).
            if (!value.isObject() || jse::isArray(cx, value)) return true;
            QD_DC_API_Value typed;
            if (!qdjs::jsval2dcvalue(cx, value, typed)) {
                JS_ClearPendingException(cx);
                return true;
            }
            if (typed.impl_().ok() && typed.impl_()->type() == type) result = typed.impl_();
            return true;
        }
    }
}

}  // namespace

bool SSP_DC_JavaScriptInterpreter::prepareOutArgs(JSContext* cx, const SSP_ParametersPtr& params,
                                                  JS::HandleObject argumentObject) {
    QD_ASSERT(params.ok(), "SSP_DC_JavaScriptInterpreter::prepareOutArgs() params are not ok !");
    bool complete = true;
    RString name;
    SSP_ValuePtr entry;
    JS::RootedValue value(cx);
    for (int i = 0; params->get(i, name, entry); ++i) {
        // An entry without a value, or of type undefined, has no type to
        // convert to: it stays as it is.
        if (!entry.ok() || entry->type() == SSP_Type::T_UNDEF) continue;
        QD_TRACE("DEB_DC_API_OUTARGS",
                 "SSP_DC_JavaScriptInterpreter::prepareOutArgs(): seeing parameter \""
                     << name.c_str() << "\", type " << SSP_Type::string(entry->type()).c_str());
        SSP_ValuePtr result;
        if (!JS_GetProperty(cx, argumentObject, name.c_str(), &value) ||
            !outValue(cx, entry->type(), value, result)) {
            jse::reportPendingException(cx);
            complete = false;
            continue;
        }
        if (result.ok()) (void)params->setValue(name, *result);
    }
    return complete;
}
