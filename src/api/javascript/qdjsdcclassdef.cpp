// The script class QD_DC_API_ClassDefinition (qdjsdcvalueclasses.h).

#include <string>

#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

constexpr const char* TRACE = QDJS_QD_DC_API_ClassDefinition::trace;

using qdjs::DCPart;
using qdjs::dcReturnObject;
using Definition = QD_DC_API_ClassDefinition;

bool derivable(JSContext*, const JS::CallArgs& args, QD_DC_API_ClassDefinition& cls) {
    args.rval().setBoolean(cls.derivable());
    return true;
}

// The method's checks, then the class of `this`; null after a report.
QD_DC_API_ClassDefinition* checkedCall(const jse::NativeArgs& args, const char* function) {
    if (!qdjs::dcMethodCall(args, function, 1, 1)) return nullptr;
    QD_DC_API_ClassDefinition* cls =
        QDJS_QD_DC_API_ClassDefinition::instanceOf(args.call().thisv());
    if (!cls) (void)qdjs::dcNoInstance(args, QDJS_QD_DC_API_ClassDefinition::name);
    return cls;
}

bool isa(JSContext* cx, unsigned argc, JS::Value* vp) {
    constexpr const char* function = "QD_DC_API_ClassDefinition.isa";
    QD_TRACE(TRACE, "QDJS_QD_DC_API_ClassDefinition::isa()");
    jse::NativeArgs args(cx, argc, vp, function);
    QD_DC_API_ClassDefinition* cls = checkedCall(args, function);
    if (!cls) return false;
    if (args[0].isString()) {
        std::string bytes;
        if (!jse::stringBytes(cx, args[0].toString(), bytes)) return false;
        return args.returnBoolean(cls->isa(qdjs::apiString(bytes)));
    }
    if (!QDJS_QD_DC_API_ClassDefinition::objectOf(args[0]))
        return args.fail("argument type mismatch");
    // The class prototype holds no class: nothing is one of it.
    const QD_DC_API_ClassDefinition* other = QDJS_QD_DC_API_ClassDefinition::unwrap(args[0]);
    return args.returnBoolean(other && cls->isa(*other));
}

bool methodsByName(JSContext* cx, unsigned argc, JS::Value* vp) {
    constexpr const char* function = "QD_DC_API_ClassDefinition.methodsByName";
    QD_TRACE(TRACE, "QDJS_QD_DC_API_ClassDefinition::methodsByName()");
    jse::NativeArgs args(cx, argc, vp, function);
    QD_DC_API_ClassDefinition* cls = checkedCall(args, function);
    if (!cls) return false;
    if (!args[0].isString()) return args.fail("argument type mismatch");
    std::string bytes;
    if (!jse::stringBytes(cx, args[0].toString(), bytes)) return false;
    return dcReturnObject<QDJS_QD_DC_API_MethodArray>(cx, args.call(),
                                                      cls->methodsByName(qdjs::apiString(bytes)));
}

}  // namespace

const JSFunctionSpec QDJS_QD_DC_API_ClassDefinition::methods[] = {
    JS_FN("isa", isa, 1, JSFUN_CONSTRUCTOR),
    JS_FN("methodsByName", methodsByName, 1, JSFUN_CONSTRUCTOR),
    JS_FS_END,
};

const JSPropertySpec QDJS_QD_DC_API_ClassDefinition::properties[] = {
    JS_PSG("name", getter<&DCPart<&Definition::name>::text>, 0),
    JS_PSG("superclass",
           getter<&DCPart<&Definition::superclass>::object<QDJS_QD_DC_API_ClassDefinition>>, 0),
    JS_PSG("members", getter<&DCPart<&Definition::members>::object<QDJS_QD_DC_API_MemberSpecArray>>,
           0),
    JS_PSG("methods", getter<&DCPart<&Definition::methods>::object<QDJS_QD_DC_API_MethodArray>>, 0),
    JS_PSG("derivable", getter<&derivable>, 0),
    JS_PS_END,
};
