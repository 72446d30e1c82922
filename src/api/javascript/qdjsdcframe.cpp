#include "api/javascript/qdjsdcframe.h"

#include <js/PropertyAndElement.h>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjsvalues.h"

namespace qdjs {

bool dcRefuseArguments(JSContext* cx, const JS::CallArgs& args, const char* text) {
    if (args.length() == 0) return true;
    return jse::reportError(cx, "%s", text);
}

bool dcMethodCall(const jse::NativeArgs& args, const char* function, unsigned min, unsigned max) {
    if (args.call().isConstructing())
        return jse::reportError(args.cx(), "%s is not a constructor", function);
    return args.arity(min, max);
}

bool dcNoInstance(const jse::NativeArgs& args, const char* className) {
    std::string text = std::string("this is no ") + className;
    return args.fail(text.c_str());
}

bool dcDefineElement(JSContext* cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue value) {
    return JS_DefinePropertyById(cx, obj, id, value, DC_ELEMENT_ATTRS);
}

bool dcNameId(JSContext* cx, const QD_API_String& name, JS::MutableHandleId id) {
    JS::RootedString str(cx, newString(cx, name));
    return str && JS_StringToId(cx, str, id);
}

}  // namespace qdjs
