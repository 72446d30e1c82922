#include "api/javascript/engine/jsargs.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

using qdjs::dcReturnObject;
using qdjs::returnString;

// QD_DC_API_Method

template <QD_API_String (QD_DC_API_Method::*text)() const>
bool methodText(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Method& method) {
    return returnString(cx, args, (method.*text)());
}

bool accessKeyword(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Method& method) {
    return returnString(cx, args, access2string(method.access()));
}

bool params(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Method& method) {
    return dcReturnObject<QDJS_QD_DC_API_ParamSpecs>(cx, args, method.params());
}

bool caption(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Method& method) {
    return dcReturnObject<QDJS_QD_DC_API_CaptionSpec>(cx, args, method.captionspec());
}

bool isStatic(JSContext*, const JS::CallArgs& args, QD_DC_API_Method& method) {
    args.rval().setBoolean(method.isStatic());
    return true;
}

bool classDefinition(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Method& method) {
    return dcReturnObject<QDJS_QD_DC_API_ClassDefinition>(cx, args, method.classDefinition());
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
    JS_PSG("name", getter<&methodText<&QD_DC_API_Method::name>>, 0),
    JS_PSG("access", getter<&accessKeyword>, 0),
    JS_PSG("params", getter<&params>, 0),
    JS_PSG("paramspecs", getter<&params>, 0),
    JS_PSG("caption", getter<&caption>, 0),
    JS_PSG("signature", getter<&methodText<&QD_DC_API_Method::signature>>, 0),
    JS_PSG("isstatic", getter<&isStatic>, 0),
    JS_PSG("language", getter<&methodText<&QD_DC_API_Method::language>>, 0),
    JS_PSG("context", getter<&methodText<&QD_DC_API_Method::context>>, 0),
    JS_PSG("classdefinition", getter<&classDefinition>, 0),
    JS_PS_END,
};

const JSFunctionSpec QDJS_QD_DC_API_MethodArray::methods[] = {
    JS_FN("append", append, 1, 0),
    JS_FS_END,
};
