#include "api/javascript/qdjsenviron.h"

#include <js/PropertyAndElement.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "common/utils/environ.h"
#include "common/utils/verbose.h"

extern char** environ;

namespace {

const unsigned VARIABLE_ATTRIBUTES = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

bool nameToId(JSContext* cx, const std::string& name, JS::MutableHandleId id) {
    JS::RootedString nameString(cx, jse::newString(cx, name));
    return nameString && JS_StringToId(cx, nameString, id);
}

bool defineVariable(JSContext* cx, JS::HandleObject obj, JS::HandleId id, const char* value) {
    JS::RootedString str(cx, jse::newString(cx, value, std::strlen(value)));
    if (!str) return false;
    JS::RootedValue v(cx, JS::StringValue(str));
    return JS_DefinePropertyById(cx, obj, id, v, VARIABLE_ATTRIBUTES);
}

}  // namespace

bool QDJS_Environ::resolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
    QD_TRACE("DEB_JS_QDJSENVIRON", "QDJS_Environ::resolve()");
    *resolved = false;
    if (!id.isString() && !id.isInt()) return true;
    JS::RootedValue idValue(cx);
    std::string name;
    if (!JS_IdToValue(cx, id, &idValue) || !jse::valueToBytes(cx, idValue, name)) {
        JS_ClearPendingException(cx);
        return true;
    }
    if (name.find('\0') != std::string::npos) return true;
    RString value;
    if (!Environ::getenv(name.c_str(), value)) return true;
    if (!defineVariable(cx, obj, id, value.c_str())) return false;
    *resolved = true;
    return true;
}

bool QDJS_Environ::enumerate(JSContext* cx, JS::HandleObject obj) {
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        while (*text == '=') ++text;  // a run of "=" before the name is no part of it
        const char* equals = std::strchr(text, '=');
        std::string name = equals ? std::string(text, equals - text) : std::string(text);
        const char* value = equals ? equals + 1 : "";
        // A variable defined before keeps the value it was first given.
        JS::RootedId id(cx);
        bool known = false;
        if (!nameToId(cx, name, &id) || !JS_AlreadyHasOwnPropertyById(cx, obj, id, &known))
            return false;
        if (known) continue;
        if (!defineVariable(cx, obj, id, value)) return false;
    }
    return true;
}
