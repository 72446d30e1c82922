#include "api/javascript/qdjsservercall.h"

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsobjectarray.h"
#include "api/javascript/qdjsserver.h"
#include "api/javascript/qdjsvalues.h"

namespace qdjs_server {

namespace {

constexpr const char SELECTOR_TEXT[] = "attributeselector must be an array of strings";

QD_API_String stringOf(JSContext* cx, JS::HandleValue value, bool& ok) {
    std::string bytes;
    ok = jse::stringBytes(cx, value.toString(), bytes);
    return QD_API_String(bytes.data(), static_cast<int>(bytes.size()));
}

// The strings of an Array, sorted and without duplicates by the array
// itself; elements of other types are skipped.
bool readStrings(JSContext* cx, JSObject* arrayObject, QD_API_StringArray& strings) {
    JS::RootedObject array(cx, arrayObject);
    uint32_t length = 0;
    if (!jse::arrayLength(cx, array, length)) return false;
    JS::RootedValue element(cx);
    for (uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, array, i, &element)) {
            if (!JS_IsExceptionPending(cx)) return false;
            JS_ClearPendingException(cx);
            continue;
        }
        if (!element.isString()) continue;
        bool ok = false;
        QD_API_String text = stringOf(cx, element, ok);
        if (!ok) return false;
        strings.insert(text);
    }
    return true;
}

// Copies the value of an instance of Class (an object, or a content sharing
// its stream); false for any other value, the class prototype included.
template <typename Class, typename Value>
bool takeValue(JS::HandleValue value, Value& target) {
    const Value* mine = Class::unwrap(value);
    if (mine) target = *mine;
    return mine != nullptr;
}

}  // namespace

bool readProperty(JSContext* cx, JS::HandleObject argument, const char* property,
                  JS::MutableHandleValue value) {
    if (jse::getProperty(cx, argument, property, value)) return true;
    if (!JS_IsExceptionPending(cx)) return false;  // an interrupt: stop the script
    JS_ClearPendingException(cx);
    value.setUndefined();
    return true;
}

bool MethodCall::fail(const char* text) const {
    return jse::reportError(cx, "QD_API_Server.%s(): %s", textName, text);
}

Outcome MethodCall::argumentObject(JS::MutableHandleObject argument) const {
    if (args.length() > 0 && args[0].isObject()) {
        argument.set(&args[0].toObject());
        return Outcome::READ;
    }
    if (quiet) return Outcome::QUIET;
    fail("argument must be an Object");
    return Outcome::FAILED;
}

Outcome MethodCall::read(JS::HandleObject argument, const char* property, InputKind kind,
                         const FieldPlace& target, const char* shown) const {
    JS::RootedValue value(cx);
    if (!readProperty(cx, argument, property, &value)) return Outcome::FAILED;
    const std::string quoted = "'" + std::string(property) + "'";
    bool ok = true;
    switch (kind) {
        case InputKind::REQUIRED_STRING:
            if (!value.isString()) {
                fail(("no " + std::string(shown ? shown : property) + " in argument").c_str());
                return Outcome::FAILED;
            }
            *target.string = stringOf(cx, value, ok);
            break;
        case InputKind::STRING:
            if (value.isString()) *target.string = stringOf(cx, value, ok);
            break;
        case InputKind::INTEGER:
            if (jse::isInteger(value)) *target.integer = jse::integerOf(value);
            break;
        case InputKind::SELECTOR:
            if (value.isUndefined()) break;
            if (!jse::isArray(cx, value)) {
                (void)jse::reportError(cx, "%s", SELECTOR_TEXT);
                return Outcome::FAILED;
            }
            ok = readStrings(cx, &value.toObject(), *target.strings);
            break;
        case InputKind::LIST: {
            if (!value.isObject() && !value.isNull()) break;
            if (value.isNull() || !jse::isArray(cx, value)) return Outcome::QUIET;
            QD_API_StringArray strings;
            ok = readStrings(cx, &value.toObject(), strings);
            *target.strings = strings;
            break;
        }
        case InputKind::REQUIRED_OBJECT:
            ok = takeValue<QDJS_Object>(value, *target.object);
            if (!ok) fail(("no " + std::string(property) + " in argument").c_str());
            break;
        case InputKind::OBJECT:
            if (!value.isObject() && !value.isNull()) break;
            ok = takeValue<QDJS_Object>(value, *target.object);
            if (!ok) fail("parameter in argument must be a QD_API_Object");
            break;
        case InputKind::CONTENT:
            if (!value.isObject() && !value.isNull()) break;
            ok = takeValue<QDJS_Content>(value, *target.content);
            if (!ok) fail("content in argument must be of type QD_API_Content");
            break;
        case InputKind::TYPED_OBJECT:
            if (!value.isObject() && !value.isNull()) {
                fail(("no " + quoted + " in argument").c_str());
                return Outcome::FAILED;
            }
            ok = takeValue<QDJS_Object>(value, *target.object);
            if (!ok) fail((quoted + " must be of type QD_API_Object").c_str());
            break;
        case InputKind::ERROR:
            if (!value.isObject() && !value.isNull()) break;
            ok = takeValue<QDJS_Error>(value, *target.error);
            if (!ok) fail((quoted + " must be of type QD_API_Error").c_str());
            break;
    }
    return ok ? Outcome::READ : Outcome::FAILED;
}

JSObject* newResultObject(JSContext* cx, const QD_API_Error& error) {
    JS::RootedObject result(cx, jse::newPlainObject(cx));
    if (!result) return nullptr;
    if (!jse::setObjectProperty(cx, result, "error", QDJS_Error::wrap(cx, error))) return nullptr;
    return result;
}

bool setResultProperty(JSContext* cx, JS::HandleObject result, const char* property,
                       OutputKind kind, const FieldPlace& source) {
    JS::RootedValue value(cx);
    JSObject* wrapped = nullptr;
    JSString* text = nullptr;
    switch (kind) {
        case OutputKind::OBJECT:
            wrapped = QDJS_Object::wrap(cx, *source.object);
            break;
        case OutputKind::OBJECTS:
            wrapped = QDJS_ObjectArray::wrap(cx, *source.objects);
            break;
        case OutputKind::CONTENT:
            wrapped = QDJS_Content::wrap(cx, *source.content);
            break;
        case OutputKind::STRINGS:
            wrapped = qdjs::newStringArray(cx, *source.strings);
            break;
        case OutputKind::ERROR:
            wrapped = QDJS_Error::wrap(cx, *source.error);
            break;
        case OutputKind::STRING:
            text = qdjs::newString(cx, *source.string);
            if (!text) return false;
            value.setString(text);
            break;
        case OutputKind::INTEGER:
            value.setInt32(*source.integer);
            break;
        case OutputKind::FLAG:
            value.setInt32(*source.flag ? 1 : 0);
            break;
    }
    if (value.isUndefined()) {
        if (!wrapped) return false;
        value.setObject(*wrapped);
    }
    return jse::setProperty(cx, result, property, value);
}

bool MethodCall::resultFailed() const {
    if (quiet) {
        JS_ClearPendingException(cx);
        args.rval().setUndefined();
        return true;
    }
    return fail("could not create response object");
}

QD_API* connectionOf(const MethodCall& call) {
    QD_API* api = QDJS_Server::connectionOf(call.args.thisv());
    if (!api) call.fail("this is no QD_API_Server");
    return api;
}

}  // namespace qdjs_server
