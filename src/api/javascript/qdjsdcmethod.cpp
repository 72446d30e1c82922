// The script classes QD_DC_API_Method and QD_DC_API_MethodArray
// (qdjsdcvalueclasses.h).

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::DCPart;
using Method = QD_DC_API_Method;

// QD_DC_API_Method

// The signature's text alone (its other reader also gives an error).
constexpr QD_API_String (Method::*signatureText)() const = &Method::signature;

bool isStatic(JSContext*, const JS::CallArgs& args, QD_DC_API_Method& method) {
    args.rval().setBoolean(method.isStatic());
    return true;
}

// QD_DC_API_MethodArray

bool append(JSContext* cx, unsigned argc, JS::Value* vp) {
    QD_TRACE(QDJS_QD_DC_API_MethodArray::trace, "QDJS_QD_DC_API_MethodArray::append()");
    jse::NativeArgs args(cx, argc, vp, "QD_DC_API_MethodArray.append");
    if (!args.arity(1, 1)) return false;
    if (!QDJS_QD_DC_API_Method::objectOf(args[0]))
        return args.fail("argument must be a QD_DC_API_Method object");
    QD_DC_API_MethodArray* methods = QDJS_QD_DC_API_MethodArray::instanceOf(args.call().thisv());
    if (!methods) return qdjs::dcNoInstance(args, QDJS_QD_DC_API_MethodArray::name);
    // The method class's prototype holds no method: nothing to append.
    if (const QD_DC_API_Method* method = QDJS_QD_DC_API_Method::unwrap(args[0]))
        methods->append(*method);
    return args.returnUndefined();
}

}  // namespace

const JSPropertySpec QDJS_QD_DC_API_Method::properties[] = {
    JS_PSG("name", getter<&DCPart<&Method::name>::text>, 0),
    JS_PSG("access", getter<&qdjs::dcAccessKeyword<Method>>, 0),
    JS_PSG("params", getter<&DCPart<&Method::params>::object<QDJS_QD_DC_API_ParamSpecs>>, 0),
    JS_PSG("paramspecs", getter<&DCPart<&Method::params>::object<QDJS_QD_DC_API_ParamSpecs>>, 0),
    JS_PSG("caption", getter<&DCPart<&Method::captionspec>::object<QDJS_QD_DC_API_CaptionSpec>>, 0),
    JS_PSG("signature", getter<&DCPart<signatureText>::text>, 0),
    JS_PSG("isstatic", getter<&isStatic>, 0),
    JS_PSG("language", getter<&DCPart<&Method::language>::text>, 0),
    JS_PSG("context", getter<&DCPart<&Method::context>::text>, 0),
    JS_PSG("classdefinition",
           getter<&DCPart<&Method::classDefinition>::object<QDJS_QD_DC_API_ClassDefinition>>, 0),
    JS_PS_END,
};

const JSFunctionSpec QDJS_QD_DC_API_MethodArray::methods[] = {
    JS_FN("append", append, 1, 0),
    JS_FS_END,
};
