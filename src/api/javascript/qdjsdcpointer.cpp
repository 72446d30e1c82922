// The script class QD_DC_API_Pointer (qdjsdcvalueclasses.h).

#include "api/javascript/qdjsdcframe.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_JS_PTR";

bool objectIdentifier(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Pointer& pointer) {
    QD_TRACE(kTrace, "QDJS_QD_DC_API_Pointer::getProperty(): objectidentifier");
    return qdjs::returnString(cx, args, pointer.objectIdentifier());
}

// A copy each time: changing it changes neither the instance nor a later read.
bool object(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Pointer& pointer) {
    QD_TRACE(kTrace, "QDJS_QD_DC_API_Pointer::getProperty(): object");
    return qdjs::dcReturnObject<QDJS_Object>(cx, args, pointer.object());
}

bool classDefinition(JSContext* cx, const JS::CallArgs& args, QD_DC_API_Pointer& pointer) {
    QD_TRACE(kTrace, "QDJS_QD_DC_API_Pointer::getProperty(): classdefinition");
    return qdjs::dcReturnObject<QDJS_QD_DC_API_ClassDefinition>(cx, args,
                                                                pointer.classDefinition());
}

}  // namespace

const JSPropertySpec QDJS_QD_DC_API_Pointer::properties[] = {
    JS_PSG("objectidentifier", getter<&objectIdentifier>, 0), JS_PSG("object", getter<&object>, 0),
    JS_PSG("classdefinition", getter<&classDefinition>, 0), JS_PS_END};

bool QDJS_QD_DC_API_Pointer::convert(JSContext* cx, JS::HandleObject obj, JSType type,
                                     JS::MutableHandleValue result) {
    QD_TRACE(kTrace, "QDJS_QD_DC_API_Pointer::convert() " << jse::typeName(type));
    return refuseInstanceConversion(cx, obj, type, result);
}
