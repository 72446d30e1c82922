#include "api/javascript/qdjsdocumentbuilder.h"

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsserver.h"
#include "common/utils/verbose.h"

namespace {

const char CATEGORY[] = "DEB_JS_DOCBUILDER";
// The name an unnamed function is looked for under.
const char UNNAMED_FUNCTION[] = "anonymous";

bool setObject(JSContext* cx, JS::HandleObject target, const char* name,
               const QD_API_Object& object) {
    return jse::setObjectProperty(cx, target, name, QDJS_Object::wrap(cx, object));
}

bool setBoolean(JSContext* cx, JS::HandleObject target, const char* name, bool value) {
    JS::RootedValue v(cx, JS::BooleanValue(value));
    return jse::setProperty(cx, target, name, v);
}

JSObject* sourceAnchorObject(JSContext* cx, const APIContentBuilderSrcArg& arg) {
    JS::RootedObject obj(cx, jse::newPlainObject(cx));
    if (!obj || !setObject(cx, obj, "document", arg.document) ||
        !setObject(cx, obj, "anchor", arg.anchor) ||
        !setObject(cx, obj, "dstanchor", arg.dstAnchor) ||
        !setObject(cx, obj, "dstdocument", arg.dstDocument) ||
        !setBoolean(cx, obj, "start", arg.start) ||
        !setBoolean(cx, obj, "reachable", arg.reachable))
        return nullptr;
    return obj;
}

JSObject* headerObject(JSContext* cx, const APIContentBuilderHeaderArg& arg) {
    JS::RootedObject obj(cx, jse::newPlainObject(cx));
    if (!obj || !setObject(cx, obj, "document", arg.document)) return nullptr;
    JSString* head = jse::newString(cx, arg.head.string(), size_t(arg.head.length()));
    if (!head) return nullptr;
    JS::RootedValue headValue(cx, JS::StringValue(head));
    if (!jse::setProperty(cx, obj, "bodyoffset", headValue)) return nullptr;
    JS::RootedValueVector anchors(cx);
    for (int i = 0; i < arg.count; ++i) {
        JSObject* anchor = sourceAnchorObject(cx, arg.anchors[i]);
        if (!anchor || !anchors.append(JS::ObjectValue(*anchor))) return nullptr;
    }
    if (!jse::setObjectProperty(cx, obj, "anchors", jse::newArray(cx, anchors))) return nullptr;
    return obj;
}

}  // namespace

const char* const QDJS_DocumentBuilderUser::propertyNames[CALLBACKS] = {"headerCB", "srcAnchorCB",
                                                                        "dstAnchorCB", "contentCB"};

QDJS_DocumentBuilderUser::QDJS_DocumentBuilderUser(const QD_APIHolderPtr& holder)
    : holder_(holder), builder_(holder->api) {}

bool QDJS_DocumentBuilderUser::build(JSContext* cx, const QD_API_String& identifier, int mode,
                                     APIContentBuilderOut& out) {
    cx_ = cx;
    failed_ = false;  // an earlier build's failure is no concern of this one
    busy_ = true;
    APIContentBuilderIn in;
    in.objectIdentifier = identifier;
    in.user = this;
    in.mode = mode;
    {
        QDJS_BlockingCall blocking;
        out = builder_.build(in);
    }
    busy_ = false;
    cx_ = nullptr;
    return !failed_;
}

bool QDJS_DocumentBuilderUser::fail() {
    failed_ = true;
    return false;
}

bool QDJS_DocumentBuilderUser::callback(Callback which, JS::HandleObject argument) {
    const std::string& name = names_[which];
    JS::RootedObject global(cx_, JS::CurrentGlobalOrNull(cx_));
    JS::RootedValue function(cx_);
    if (!global || !JS_GetProperty(cx_, global, name.c_str(), &function) || !function.isObject()) {
        (void)jse::reportError(cx_, "QD_API_DocumentBuilder.build: callback %s not found",
                               name.c_str());
        return fail();
    }
    QD_TRACE(CATEGORY, "QDJS_DocumentBuilderUser::callback(): " << name);
    JS::RootedValue argumentValue(cx_, JS::ObjectValue(*argument));
    JS::RootedValue ignored(cx_);
    if (!jse::callFunction(cx_, global, function, JS::HandleValueArray(argumentValue), &ignored))
        return fail();
    return true;
}

bool QDJS_DocumentBuilderUser::headerCallback(const APIContentBuilderHeaderArg& arg) {
    if (names_[HEADER].empty()) return true;
    QDJS_ScriptRun script;
    JS::RootedObject argument(cx_, headerObject(cx_, arg));
    return argument ? callback(HEADER, argument) : fail();
}

bool QDJS_DocumentBuilderUser::srcAnchorCallback(const APIContentBuilderSrcArg& arg) {
    if (names_[SOURCE_ANCHOR].empty()) return true;
    QDJS_ScriptRun script;
    JS::RootedObject argument(cx_, sourceAnchorObject(cx_, arg));
    return argument ? callback(SOURCE_ANCHOR, argument) : fail();
}

bool QDJS_DocumentBuilderUser::dstAnchorCallback(const APIContentBuilderDstArg& arg) {
    if (names_[DESTINATION_ANCHOR].empty()) return true;
    QDJS_ScriptRun script;
    JS::RootedObject argument(cx_, jse::newPlainObject(cx_));
    if (!argument || !setObject(cx_, argument, "document", arg.document) ||
        !setObject(cx_, argument, "anchor", arg.anchor) ||
        !setBoolean(cx_, argument, "start", arg.start))
        return fail();
    return callback(DESTINATION_ANCHOR, argument);
}

bool QDJS_DocumentBuilderUser::contentCallback(const APIContentBuilderContentArg& arg) {
    if (names_[CONTENT].empty()) return true;
    QDJS_ScriptRun script;
    JS::RootedObject argument(cx_, jse::newPlainObject(cx_));
    if (!argument || !setObject(cx_, argument, "document", arg.document) ||
        !jse::setObjectProperty(cx_, argument, "content", QDJS_Content::wrap(cx_, arg.content)))
        return fail();
    return callback(CONTENT, argument);
}

const JSFunctionSpec QDJS_DocumentBuilder::methods[] = {
    JS_FN("build", method<&build>, 1, 0),
    JS_FS_END,
};

namespace {

// The name of the function in the callback property, empty when the
// property is missing or undefined; false when it holds no function.
bool callbackName(JSContext* cx, JS::HandleObject argument, const char* property,
                  std::string& name) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, argument, property, &value)) return false;
    if (value.isUndefined()) return true;
    JSFunction* function = JS_ValueToFunction(cx, value);
    if (!function) return false;
    JSString* id = JS_GetFunctionId(function);
    if (!id) {
        name = UNNAMED_FUNCTION;
        return true;
    }
    return jse::stringBytes(cx, id, name);
}

}  // namespace

std::unique_ptr<QDJS_DocumentBuilderUser> QDJS_DocumentBuilder::construct(
    JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE(CATEGORY, "QDJS_DocumentBuilder::docbuilder_constructor()");
    if (args.length() < 1 || !args[0].isObject()) {
        (void)jse::reportError(cx,
                               "QD_API_DocumentBuilder.constructor(): argument must be an Object");
        return nullptr;
    }
    JS::RootedObject argument(cx, &args[0].toObject());
    JS::RootedValue api(cx);
    if (!JS_GetProperty(cx, argument, "api", &api)) return nullptr;
    // A server object without a connection (the prototype) is no server.
    QD_APIHolderPtr holder = QDJS_Server::holderOf(api);
    if (!holder.get()) {
        (void)jse::reportError(cx,
                               "QD_API_DocumentBuilder.constructor(): constructor needs a object "
                               "with a propery api (QD_API_[DC_]Server))");
        return nullptr;
    }
    auto builder = std::make_unique<QDJS_DocumentBuilderUser>(holder);
    using User = QDJS_DocumentBuilderUser;
    for (int which = 0; which < User::CALLBACKS; ++which) {
        std::string name;
        if (!callbackName(cx, argument, User::propertyNames[which], name)) return nullptr;
        builder->setName(User::Callback(which), name);
    }
    return builder;
}

bool QDJS_DocumentBuilder::build(JSContext* cx, const JS::CallArgs& args,
                                 QDJS_DocumentBuilderUser& builder) {
    QD_TRACE(CATEGORY, "QDJS_DocumentBuilder::build()");
    if (args.length() < 1 || !args[0].isObject())
        return jse::reportError(cx, "QD_API_DocumentBuilder.build(): argument must be an Object");
    JS::RootedObject argument(cx, &args[0].toObject());
    JS::RootedValue identifier(cx);
    if (!JS_GetProperty(cx, argument, "objectidentifier", &identifier)) return false;
    std::string id;
    if (!identifier.isString())
        return jse::reportError(cx,
                                "QD_API_DocumentBuilder.build(): no objectidentifier in argument");
    if (!jse::stringBytes(cx, identifier.toString(), id)) return false;
    JS::RootedValue modeValue(cx);
    if (!JS_GetProperty(cx, argument, "mode", &modeValue)) return false;
    // Every build reads an HTML document's body, whatever mode asks.
    const int mode = (jse::isInteger(modeValue) ? jse::integerOf(modeValue) : 0) | 2;
    // The connection is in the middle of this build's requests.
    if (builder.busy())
        return jse::reportError(cx,
                                "QD_API_DocumentBuilder.build(): called from one of its own "
                                "callbacks");

    APIContentBuilderOut out;
    if (!builder.build(cx, QD_API_String(id.data(), static_cast<int>(id.size())), mode, out))
        return false;
    JS::RootedObject result(cx, jse::newPlainObject(cx));
    if (!result) return false;
    if (!jse::setObjectProperty(cx, result, "error", QDJS_Error::wrap(cx, out.error)))
        return jse::reportError(cx,
                                "QD_API_DocumentBuilder.build(): could not create response object");
    args.rval().setObject(*result);
    return true;
}
