#include "api/javascript/qdjsdcserver.h"

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsattribute.h"
#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsservercall.h"
#include "api/javascript/qdjsvalues.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/qd_dc_api_records.h"
#include "common/utils/verbose.h"

namespace {

using qdjs_server::FieldPlace;
using qdjs_server::InputKind;
using qdjs_server::MethodCall;
using qdjs_server::Outcome;

const char kTrace[] = "DEB_JS_QDJSSERVER";

// Every method starts here: a chance to collect garbage first.
void enter(JSContext* cx, const char* function) {
    JS_MaybeGC(cx);
    QD_TRACE(kTrace, "QDJS_Server::" << function << "()");
}

QD_DC_API& layer(const QD_APIHolderPtr& holder) {
    return static_cast<QD_DC_API&>(*holder->api);
}

// A string or integer property of the argument object; another type, or a
// read that fails, leaves the default.
bool readString(const MethodCall& call, JS::HandleObject argument, const char* property,
                QD_API_String& field) {
    FieldPlace target;
    target.string = &field;
    return call.read(argument, property, InputKind::STRING, target) == Outcome::READ;
}

bool readInteger(const MethodCall& call, JS::HandleObject argument, const char* property,
                 int& field) {
    int32_t value = field;
    FieldPlace target;
    target.integer = &value;
    if (call.read(argument, property, InputKind::INTEGER, target) != Outcome::READ) return false;
    field = value;
    return true;
}

// The `parameters` object of the argument as a new parameter list; no
// object (or another value) leaves the list empty. A property of that object
// that throws when read fails the call with its exception.
bool readParameters(JSContext* cx, JS::HandleObject argument, QD_DC_API_Parameters& parameters) {
    JS::RootedValue value(cx);
    if (!jse::getProperty(cx, argument, "parameters", &value)) {
        if (!JS_IsExceptionPending(cx)) return false;
        JS_ClearPendingException(cx);
        return true;
    }
    if (!value.isObject()) return true;
    JS::RootedObject object(cx, &value.toObject());
    return qdjs::jsobject2parameters(cx, object, parameters);
}

// One operation of the layer, between the blocking brackets.
template <typename Out, typename In>
Out runLayer(QD_APIHolderPtr& holder, Out (QD_DC_API::*operation)(const In&), const In& in) {
    QDJS_BlockingCall blocking;
    return (layer(holder).*operation)(in);
}

bool setString(JSContext* cx, JS::HandleObject result, const char* property,
               const QD_API_String& text) {
    JSString* str = qdjs::newString(cx, text);
    if (!str) return false;
    JS::RootedValue value(cx, JS::StringValue(str));
    return jse::setProperty(cx, result, property, value);
}

// Sets `error` and `parameters` on a new result object; null after a
// report.
JSObject* parametersResult(const MethodCall& call, const QD_API_Error& error,
                           const QD_DC_API_Parameters& parameters) {
    JS::RootedObject result(call.cx, call.newResult(error));
    if (!result || !jse::setObjectProperty(call.cx, result, "parameters",
                                           qdjs::parameters2jsobject(call.cx, parameters))) {
        call.resultFailed();
        return nullptr;
    }
    return result;
}

bool returnObject(const JS::CallArgs& args, JSObject* result) {
    if (!result) return false;
    args.rval().setObject(*result);
    return true;
}

// --- call, construct, superConstruct -------------------------------------

bool callMethod(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_call");
    const MethodCall call{cx, args, "call", false};
    JS::RootedObject argument(cx);
    if (call.argumentObject(&argument) != Outcome::READ) return false;
    QD_DC_API_call_In in;
    if (!readString(call, argument, "objectidentifier", in.objectidentifier) ||
        !readString(call, argument, "classname", in.classname) ||
        !readString(call, argument, "methodname", in.methodname) ||
        !readString(call, argument, "signature", in.signature) ||
        !readString(call, argument, "context", in.context) ||
        !readInteger(call, argument, "mode", in.mode) ||
        !readParameters(cx, argument, in.parameters))
        return false;
    const QD_DC_API_call_Out out = runLayer(holder, &QD_DC_API::call, in);
    return returnObject(args, parametersResult(call, out.error, out.parameters));
}

bool constructInstance(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_construct");
    const MethodCall call{cx, args, "construct", false};
    JS::RootedObject argument(cx);
    if (call.argumentObject(&argument) != Outcome::READ) return false;
    QD_DC_API_construct_In in;
    if (!readString(call, argument, "classname", in.classname) ||
        !readString(call, argument, "context", in.context) ||
        !readParameters(cx, argument, in.parameters))
        return false;
    const QD_DC_API_construct_Out out = runLayer(holder, &QD_DC_API::construct, in);
    JS::RootedObject result(cx, parametersResult(call, out.error, out.parameters));
    if (!result) return false;
    if (!setString(cx, result, "objectidentifier", out.objectidentifier()) ||
        !jse::setObjectProperty(cx, result, "pointer",
                                QDJS_QD_DC_API_Pointer::wrap(cx, out.pointer)))
        return call.resultFailed();
    return returnObject(args, result);
}

bool superConstruct(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_super");
    const MethodCall call{cx, args, "super", false};
    JS::RootedObject argument(cx);
    if (call.argumentObject(&argument) != Outcome::READ) return false;
    QD_DC_API_construct_super_In in;
    if (!readString(call, argument, "context", in.context) ||
        !readParameters(cx, argument, in.parameters))
        return false;
    const QD_DC_API_construct_super_Out out = runLayer(holder, &QD_DC_API::construct_super, in);
    return returnObject(args, parametersResult(call, out.error, out.parameters));
}

// --- classes and methods -------------------------------------------------

bool classDefinition(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "dcserver_classdef");
    if (args.length() == 0)
        return jse::reportError(cx, "QD_DCAPI_Server.classDefinition(): missing argument");
    if (args.length() > 1)
        return jse::reportError(cx, "QD_DCAPI_Server.classDefinition(): too many arguments");
    if (!args[0].isObject())
        return jse::reportError(cx, "QD_DCAPI_Server.classDefinition(): argument type mismatch");
    const MethodCall call{cx, args, "classDefinition", false};
    JS::RootedObject argument(cx, &args[0].toObject());
    QD_DC_API_classDefinition_In in;
    if (!readString(call, argument, "classname", in.classname)) return false;
    const QD_DC_API_classDefinition_Out out = runLayer(holder, &QD_DC_API::classDefinition, in);
    // The class comes before the error here.
    JS::RootedObject result(cx, jse::newPlainObject(cx));
    JS::RootedObject error(cx, result ? QDJS_Error::wrap(cx, out.error) : nullptr);
    if (!result ||
        !jse::setObjectProperty(cx, result, "classdefinition",
                                QDJS_QD_DC_API_ClassDefinition::wrap(cx, out.classdefinition)) ||
        !jse::setObjectProperty(cx, result, "error", error))
        return call.resultFailed();
    return returnObject(args, result);
}

bool methodBySignature(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "dcserver_methodBySignature");
    const MethodCall call{cx, args, "methodBySignature", false};
    if (args.length() == 0 || !args[0].isObject()) return call.fail("argument must be an object");
    JS::RootedObject argument(cx, &args[0].toObject());
    JS::RootedValue signature(cx);
    const bool read = jse::getProperty(cx, argument, "signature", &signature);
    if (!read && !JS_IsExceptionPending(cx)) return false;  // an interrupt
    JS_ClearPendingException(cx);
    if (read && signature.isUndefined())
        return call.fail("argument must have a property \"signature\"");
    if (!read || !signature.isString()) return call.fail("property \"signature\" must be a string");
    QD_DC_API_methodBySignature_In in;
    if (!readString(call, argument, "signature", in.signature)) return false;
    const QD_DC_API_methodBySignature_Out out = runLayer(holder, &QD_DC_API::methodBySignature, in);
    JS::RootedObject result(cx, call.newResult(out.error));
    if (!result ||
        !jse::setObjectProperty(cx, result, "method", QDJS_QD_DC_API_Method::wrap(cx, out.method)))
        return call.resultFailed();
    return returnObject(args, result);
}

bool clearClassCache(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "dcserver_clearCache");
    if (args.length() != 0)
        return jse::reportError(cx, "QD_API_Server.clearClassCache(): too many arguments");
    layer(holder).clearCache();
    args.rval().setUndefined();
    return true;
}

// --- raw mode ------------------------------------------------------------

// setRawMode and the raw property take one Boolean; `refusal` is the
// error text for anything else.
bool applyRawMode(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder,
                  const char* refusal) {
    if (args.length() == 0 || !args[0].isBoolean()) return jse::reportError(cx, "%s", refusal);
    layer(holder).setRawMode(args[0].toBoolean());
    args.rval().setUndefined();
    return true;
}

bool setRawMode(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_setRawMode");
    return applyRawMode(cx, args, holder,
                        "QD_API_Server.setRawMode(): argument must be of type BOOLEAN");
}

bool rawGet(JSContext*, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    args.rval().setBoolean(layer(holder).rawMode());
    return true;
}

bool rawSet(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    return applyRawMode(cx, args, holder, "QD_DC_API_Server.raw: value must be boolean");
}

// --- pointers ------------------------------------------------------------

bool makePtr(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_makePtr");
    const MethodCall call{cx, args, "makePtr", false};
    JS::RootedObject argument(cx);
    if (call.argumentObject(&argument) != Outcome::READ) return false;
    JS::RootedValue id(cx);
    if (!jse::getProperty(cx, argument, "objectidentifier", &id)) {
        if (!JS_IsExceptionPending(cx)) return false;
        JS_ClearPendingException(cx);
    }
    if (!id.isString()) return call.fail("argument must be an Object");
    QD_DC_API_read_In in;
    if (!readString(call, argument, "objectidentifier", in.objectidentifier) ||
        !readString(call, argument, "version", in.version))
        return false;
    const QD_DC_API_read_Out out = runLayer(holder, &QD_DC_API::read, in);
    JS::RootedObject result(cx, call.newResult(out.error));
    if (!result || !jse::setObjectProperty(cx, result, "pointer",
                                           QDJS_QD_DC_API_Pointer::wrap(cx, out.pointer)))
        return call.resultFailed();
    return returnObject(args, result);
}

// --- members and system attributes ---------------------------------------

// The call of a member accessor: method name, the optional object
// identifier in argument `idArgument` (a string, else none) and the
// parameters the accessor adds.
QD_DC_API_call_In accessorCall(JSContext* cx, const JS::CallArgs& args,
                               const QD_API_String& methodName, unsigned idArgument, bool& ok) {
    QD_DC_API_call_In in;
    in.methodname = methodName;
    ok = true;
    if (args.length() > idArgument && args[idArgument].isString()) {
        std::string bytes;
        ok = jse::stringBytes(cx, args[idArgument].toString(), bytes);
        in.objectidentifier = qdjs::apiString(bytes);
    }
    return in;
}

// "name" = the first argument, a string.
bool insertName(JSContext* cx, const JS::CallArgs& args, QD_DC_API_call_In& in) {
    std::string name;
    if (!jse::stringBytes(cx, args[0].toString(), name)) return false;
    (void)in.parameters.insert(dc_api_name, QD_DC_API_Value(qdjs::apiString(name)));
    return true;
}

bool returnErrorOnly(const MethodCall& call, const QD_API_Error& error) {
    JSObject* result = call.newResult(error);
    return result ? returnObject(call.args, result) : call.resultFailed();
}

// The result of get and getSystem: `error`, then, when the call succeeded,
// `value` from the out parameter `outName`. A method that succeeds without
// setting it is a script error.
bool readResult(const MethodCall& call, const QD_DC_API_call_Out& out,
                const QD_API_String& outName) {
    JSContext* cx = call.cx;
    if (out.error.error()) return returnErrorOnly(call, out.error);
    QD_DC_API_Value value;
    if (out.parameters.get(outName, value).error() || value.type() == QD_DC_API_T_UNDEF)
        return call.fail("the method set no value");
    JS::RootedObject result(cx, call.newResult(out.error));
    JS::RootedValue converted(cx);
    if (!result || !qdjs::dcvalue2jsval(cx, value, &converted) ||
        !jse::setProperty(cx, result, "value", converted))
        return call.resultFailed();
    return returnObject(call.args, result);
}

// get and getSystem: the name in the first argument, the optional object
// identifier in the second, the value read back from `outName`.
bool readByName(const MethodCall& call, QD_APIHolderPtr& holder, const QD_API_String& methodName,
                const QD_API_String& outName) {
    const JS::CallArgs& args = call.args;
    if (args.length() < 1 || !args[0].isString()) return call.fail("wrong arguments");
    bool ok = false;
    QD_DC_API_call_In in = accessorCall(call.cx, args, methodName, 1, ok);
    if (!ok || !insertName(call.cx, args, in)) return false;
    return readResult(call, runLayer(holder, &QD_DC_API::call, in), outName);
}

bool set(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_set");
    const MethodCall call{cx, args, "set", false};
    if (args.length() < 2 || !args[0].isString()) return call.fail("wrong arguments");
    bool ok = false;
    QD_DC_API_call_In in = accessorCall(cx, args, dc_api_qd_set, 2, ok);
    if (!ok || !insertName(cx, args, in)) return false;
    QD_DC_API_Value value;
    if (qdjs::jsval2dcvalue(cx, args[1], value))
        (void)in.parameters.insert(dc_api_value, value);
    else if (JS_IsExceptionPending(cx))
        return false;
    return returnErrorOnly(call, runLayer(holder, &QD_DC_API::call, in).error);
}

bool get(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_get");
    return readByName(MethodCall{cx, args, "get", false}, holder, dc_api_qd_get, dc_api_value);
}

bool setSystem(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_setSystem");
    const MethodCall call{cx, args, "setSystem", false};
    const QD_API_Attribute* attribute =
        args.length() > 0 ? QDJS_Attribute::unwrap(args[0]) : nullptr;
    if (!attribute) return call.fail("wrong arguments");
    bool ok = false;
    QD_DC_API_call_In in = accessorCall(cx, args, dc_api_qd_setSystem, 1, ok);
    if (!ok) return false;
    (void)in.parameters.insert(dc_api_attribute, QD_DC_API_Value(*attribute));
    return returnErrorOnly(call, runLayer(holder, &QD_DC_API::call, in).error);
}

bool getSystem(JSContext* cx, const JS::CallArgs& args, QD_APIHolderPtr& holder) {
    enter(cx, "server_getSystem");
    return readByName(MethodCall{cx, args, "getSystem", false}, holder, dc_api_qd_getSystem,
                      dc_api_attribute);
}

// Objects made from C++ (not by the constructor) have the class's methods
// of their own, and `identify` unless noIdentify.
JSObject* finish(JSContext* cx, JSObject* made, bool noIdentify) {
    JS::RootedObject obj(cx, made);
    if (!obj || !QDJS_Server::defineOwnFunctions(cx, obj, QDJS_DCServer::methods, !noIdentify))
        return nullptr;
    return obj;
}

}  // namespace

const JSFunctionSpec QDJS_DCServer::methods[] = {
    JS_FN("call", method<&callMethod>, 1, 0),
    JS_FN("construct", method<&constructInstance>, 1, 0),
    JS_FN("superConstruct", method<&superConstruct>, 1, 0),
    JS_FN("classDefinition", method<&classDefinition>, 1, 0),
    JS_FN("methodBySignature", method<&methodBySignature>, 1, 0),
    JS_FN("clearClassCache", method<&clearClassCache>, 0, 0),
    JS_FN("setRawMode", method<&setRawMode>, 1, 0),
    JS_FN("makePtr", method<&makePtr>, 1, 0),
    JS_FN("set", method<&set>, 2, 0),
    JS_FN("get", method<&get>, 1, 0),
    JS_FN("setSystem", method<&setSystem>, 2, 0),
    JS_FN("getSystem", method<&getSystem>, 1, 0),
    JS_FS_END};

// On the prototype, reading `raw` gives undefined and writing it does
// nothing (getter<> serves both).
const JSPropertySpec QDJS_DCServer::properties[] = {
    JS_PSGS("raw", getter<&rawGet>, getter<&rawSet>, 0), JS_PS_END};

std::unique_ptr<QD_APIHolderPtr> QDJS_DCServer::construct(JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE(kTrace, "QDJS_Server::dcserver_constructor()");
    QD_API* connection = QDJS_Server::makeConnection(cx, args);
    if (!connection) {
        (void)jse::reportError(cx, "QD_DC_API_Server.constructor(): wrong arguments");
        return nullptr;
    }
    QD_DC_API* made = new QD_DC_API(connection, false, true);
    QD_TRACE(kTrace, "QDJS_Server::dcserver_constructor(): new layer " << made);
    return std::make_unique<QD_APIHolderPtr>(new QD_APIHolder(made, true));
}

bool QDJS_DCServer::initialize(JSContext* cx, JS::HandleObject obj, QD_APIHolderPtr&,
                               const JS::CallArgs& args) {
    if (QDJS_Server::defineOwnFunctions(cx, obj, args.isConstructing() ? nullptr : methods, true))
        return true;
    return jse::reportError(cx, "QD_DCAPI_Server.constructor: JS_DefineFunction() failed");
}

bool QDJS_DCServer::install(JSContext* cx, JS::HandleObject global) {
    QD_TRACE(kTrace, "QDJS_Server::qdjs_InitDCServerClass()");
    QDJS_Server::acceptClass(jsClass());
    return ScriptClass::install(cx, global);
}

JSObject* QDJS_DCServer::newServerObject(JSContext* cx, const QD_APIHolderPtr& connection,
                                         bool noIdentify) {
    QD_DC_API* made = new QD_DC_API();
    made->setPriv(new DC_API_Private(connection), true);
    return newObjectFromLayer(cx, made, noIdentify);
}

JSObject* QDJS_DCServer::newServerObject(JSContext* cx, QD_API* connection, bool noIdentify) {
    return newObjectFromLayer(cx, new QD_DC_API(connection, false, true), noIdentify);
}

JSObject* QDJS_DCServer::newObjectFromLayer(JSContext* cx, QD_DC_API* layer, bool noIdentify) {
    return newObjectFromLayer(cx, QD_APIHolderPtr(new QD_APIHolder(layer, true)), noIdentify);
}

JSObject* QDJS_DCServer::newObjectFromLayer(JSContext* cx, const QD_APIHolderPtr& layer,
                                            bool noIdentify) {
    if (!layer.ok() || !dynamic_cast<QD_DC_API*>(layer->api)) return nullptr;
    return finish(cx, newObject(cx, std::make_unique<QD_APIHolderPtr>(layer)), noIdentify);
}

QD_DC_API* QDJS_DCServer::layerOf(const JS::Value& value) {
    QD_APIHolderPtr* holder = instanceOf(value);
    return holder && holder->ok() ? static_cast<QD_DC_API*>((*holder)->api) : nullptr;
}
