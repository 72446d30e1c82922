// The script classes QD_DC_API_ParamSpec and QD_DC_API_ParamSpecArray
// (qdjsdcvalueclasses.h).

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <climits>
#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcserver.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsvalues.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "common/utils/verbose.h"

namespace {

constexpr const char* TRACE = QDJS_QD_DC_API_ParamSpec::trace;
constexpr const char* LIST_TRACE = QDJS_QD_DC_API_ParamSpecs::trace;

using qdjs::DCPart;
using qdjs::dcReturnObject;
using Spec = QD_DC_API_ParamSpec;

// QD_DC_API_ParamSpec

bool values(JSContext* cx, const JS::CallArgs& args, QD_DC_API_ParamSpec& spec) {
    const QD_DC_API_EnumSpec enumspec = spec.enumspec();
    if (enumspec.count() == 0) {
        args.rval().setUndefined();
        return true;
    }
    QD_TRACE(TRACE, "QDJS_QD_DC_API_ParamSpec::getProperty(): enumspec is defined");
    return dcReturnObject<QDJS_QD_DC_API_EnumSpec>(cx, args, enumspec);
}

// Sets obj[name] to the bound unless that side is open.
bool setBound(JSContext* cx, JS::HandleObject obj, const char* name, const QD_DC_API_Value& bound) {
    if (bound.type() == QD_DC_API_T_UNDEF) return true;
    JS::RootedValue value(cx);
    return qdjs::dcvalue2jsval(cx, bound, &value) && JS_SetProperty(cx, obj, name, value);
}

bool range(JSContext* cx, const JS::CallArgs& args, QD_DC_API_ParamSpec& spec) {
    const QD_DC_API_RangeSpec rangespec = spec.rangespec();
    if (!rangespec.defined()) {
        args.rval().setUndefined();
        return true;
    }
    JS::RootedObject obj(cx, JS_NewPlainObject(cx));
    if (!obj || !setBound(cx, obj, "lower", rangespec.lower()) ||
        !setBound(cx, obj, "upper", rangespec.upper()))
        return false;
    args.rval().setObject(*obj);
    return true;
}

bool caption(JSContext* cx, const JS::CallArgs& args, QD_DC_API_ParamSpec& spec) {
    const QD_DC_API_CaptionSpec captions = spec.captionspec();
    if (captions.count() == 0) {
        args.rval().setUndefined();
        return true;
    }
    return dcReturnObject<QDJS_QD_DC_API_CaptionSpec>(cx, args, captions);
}

// The error of a parse as the result: a QD_API_Error without reasons when
// it succeeded.
bool returnError(JSContext* cx, const JS::CallArgs& args, const QD_API_Error& error) {
    return dcReturnObject<QDJS_Error>(cx, args, error);
}

bool parseSpec(JSContext* cx, unsigned argc, JS::Value* vp) {
    constexpr const char* function = "QD_DC_API_ParamSpec.parse";
    QD_TRACE(TRACE, "QDJS_QD_DC_API_ParamSpec::parse()");
    jse::NativeArgs args(cx, argc, vp, function);
    if (!qdjs::dcMethodCall(args, function, 1, 1)) return false;
    QD_DC_API_ParamSpec* spec = QDJS_QD_DC_API_ParamSpec::instanceOf(args.call().thisv());
    if (!spec) return qdjs::dcNoInstance(args, QDJS_QD_DC_API_ParamSpec::name);
    std::string text;
    if (!args.bytes(0, text, "argument must be a string")) return false;
    return returnError(cx, args.call(), spec->parse(qdjs::apiString(text)));
}

// QD_DC_API_ParamSpecArray

// The texts of the array's elements as a sorted set; an element that does
// not convert to a string is passed over.
bool elementTexts(JSContext* cx, JS::HandleObject array, QD_API_StringArray& texts) {
    uint32_t length = 0;
    if (!JS::GetArrayLength(cx, array, &length)) return false;
    JS::RootedValue element(cx);
    for (uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, array, i, &element))
            return jse::reportError(cx, "QD_DC_API_ParamSpecs.parse: could not get element #%u", i);
        std::string text;
        if (!jse::valueToBytes(cx, element, text)) {
            JS_ClearPendingException(cx);
            QD_TRACE(LIST_TRACE,
                     "QDJS_QD_DC_API_ParamSpecs::parse(): element " << i << " not a string");
            continue;
        }
        texts.insert(qdjs::apiString(text));
    }
    return true;
}

bool parseList(JSContext* cx, unsigned argc, JS::Value* vp) {
    constexpr const char* function = "QD_DC_API_ParamSpecs.parse";
    QD_TRACE(LIST_TRACE, "QDJS_QD_DC_API_ParamSpecs::parse()");
    jse::NativeArgs args(cx, argc, vp, function);
    if (!qdjs::dcMethodCall(args, function, 1, 1)) return false;
    if (!args[0].isObject()) return args.fail("argument must be an object");
    JS::RootedObject array(cx, &args[0].toObject());
    bool isArray = false;
    if (!JS::IsArrayObject(cx, array, &isArray)) return false;
    if (!isArray) return args.fail("argument must be an array");
    QD_DC_API_ParamSpecs* specs = QDJS_QD_DC_API_ParamSpecs::instanceOf(args.call().thisv());
    if (!specs) return qdjs::dcNoInstance(args, QDJS_QD_DC_API_ParamSpecs::name);
    QD_API_StringArray texts;
    if (!elementTexts(cx, array, texts)) return false;
    return returnError(cx, args.call(), specs->parse(texts));
}

// filldefaults(objectidentifier, server): { error, paramspecs } with a copy
// of the list whose defaults taken from the instance are filled in; the
// list itself stays as it is. After an error paramspecs is empty.
bool fillDefaults(JSContext* cx, unsigned argc, JS::Value* vp) {
    constexpr const char* function = "QD_DC_API_ParamSpecs.filldefaults";
    QD_TRACE(LIST_TRACE, "QDJS_QD_DC_API_ParamSpecs::filldefaults()");
    jse::NativeArgs args(cx, argc, vp, function);
    if (args.call().isConstructing())
        return jse::reportError(cx, "%s is not a constructor", function);
    if (!args.count(2, UINT_MAX, "too few arguments") || !args.count(0, 2, jse::TOO_MANY_ARGUMENTS))
        return false;
    if (!args[0].isString()) return args.fail("argument 0 must be a string");
    if (!args[1].isObject()) return args.fail("argument 1 must be an object");
    // The class's prototype holds no connection and is refused with the rest,
    // as is a layer not yet bound to its engine.
    QD_DC_API* layer = QDJS_DCServer::layerOf(args[1]);
    if (!layer || !layer->priv()) return args.fail("argument 1 must be a QD_DCAPI_Server");
    const QD_DC_API_ParamSpecs* specs = QDJS_QD_DC_API_ParamSpecs::instanceOf(args.call().thisv());
    if (!specs) return qdjs::dcNoInstance(args, QDJS_QD_DC_API_ParamSpecs::name);
    std::string goid;
    if (!jse::stringBytes(cx, args[0].toString(), goid)) return false;

    QD_DC_API_ParamSpecs filled;
    const QD_API_Error error = specs->filldefaults(qdjs::apiString(goid), *layer, filled);
    if (error.error()) filled = QD_DC_API_ParamSpecs();
    JS::RootedObject result(cx, JS_NewPlainObject(cx));
    if (!result || !jse::setObjectProperty(cx, result, "error", QDJS_Error::wrap(cx, error)) ||
        !jse::setObjectProperty(cx, result, "paramspecs",
                                QDJS_QD_DC_API_ParamSpecs::wrap(cx, filled)))
        return false;
    args.rval().setObject(*result);
    return true;
}

}  // namespace

const JSFunctionSpec QDJS_QD_DC_API_ParamSpec::methods[] = {
    JS_FN("parse", parseSpec, 0, JSFUN_CONSTRUCTOR),
    JS_FS_END,
};

const JSPropertySpec QDJS_QD_DC_API_ParamSpec::properties[] = {
    JS_PSG("type", getter<&qdjs::dcTypeName<Spec>>, 0),
    JS_PSG("name", getter<&DCPart<&Spec::name>::text>, 0),
    JS_PSG("necessity", getter<&DCPart<&Spec::necessityString>::text>, 0),
    JS_PSG("inout", getter<&DCPart<&Spec::inoutString>::text>, 0),
    JS_PSG("def", getter<&qdjs::dcLiteralDefault<Spec>>, 0),
    JS_PSG("values", getter<&values>, 0),
    JS_PSG("range", getter<&range>, 0),
    JS_PSG("caption", getter<&caption>, 0),
    JS_PS_END,
};

const JSFunctionSpec QDJS_QD_DC_API_ParamSpecs::methods[] = {
    JS_FN("parse", parseList, 0, JSFUN_CONSTRUCTOR),
    JS_FN("filldefaults", fillDefaults, 0, JSFUN_CONSTRUCTOR),
    JS_FS_END,
};
