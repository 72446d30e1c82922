#include "api/javascript/qdjsserver.h"

#include <string>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsblockingcall.h"
#include "api/javascript/qdjsservercall.h"
#include "api/javascript/qdjsservermethods.h"
#include "api/qdtp/apiqdtp.h"
#include "common/communication/odstub.h"
#include "common/utils/verbose.h"

// The method rows: what each method reads, in order, and what it returns
// besides `error`. A method is added as a row here and a line in the table
// below.
namespace qdjs_server {

// identify is no method of the prototype: each object that may identify
// its connection is given it as its own function (see defineOwnFunctions).
QDJS_SERVER_ROW(identify) {
    static constexpr Input<In> inputs[] = {requiredString("username", &In::userName),
                                           requiredString("password", &In::password)};
};

QDJS_SERVER_ROW(object) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("version", &In::version), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

// children, parents, srcAnchors and dstAnchors read and return alike.
template <Op op, typename In = InOf<op>, typename Out = OutOf<op>>
struct NavigationMethod : MethodRow<op> {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery), selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {resultObjects("objects", &Out::objects)};
};

QDJS_SERVER_MEMBER(NavigationMethod, children);
QDJS_SERVER_MEMBER(NavigationMethod, parents);
// The error texts of the anchor methods spell them in lower case.
QDJS_SERVER_ROW_OF(NavigationMethod, srcAnchors) {
    static constexpr const char* textName = "srcanchors";
};
QDJS_SERVER_ROW_OF(NavigationMethod, dstAnchors) {
    static constexpr const char* textName = "dstanchors";
};

QDJS_SERVER_ROW(remove) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier),
        optionalString("objectquery", &In::objectQuery),
        optionalString("parentidentifier", &In::parentIdentifier), integer("mode", &In::mode)};
};

QDJS_SERVER_ROW(content) {
    static constexpr Input<In> inputs[] = {
        requiredString("objectidentifier", &In::objectIdentifier), integer("mode", &In::mode)};
    static constexpr Output<Out> outputs[] = {resultContent("content", &Out::content)};
};

// find reports four of its problems by returning undefined: no argument
// object, languages or scope an object that is no Array, and a result that
// cannot be made.
QDJS_SERVER_ROW(find) {
    static constexpr bool quiet = true;
    static constexpr Input<In> inputs[] = {
        list("languages", &In::languages),
        list("scope", &In::scope),
        integer("startIndex", &In::startIndex),
        integer("numberOfObjectsToGet", &In::numberOfObjectsToGet),
        integer("exactMatchLimit", &In::exactMatchLimit),
        optionalString("objectquery", &In::objectQuery),
        optionalString("keyquery", &In::keyQuery),
        optionalString("fulltextquery", &In::fullTextQuery),
        selector(&In::attributeSelector)};
    static constexpr Output<Out> outputs[] = {
        resultObjects("objects", &Out::objects), resultInteger("endIndex", &Out::endIndex),
        resultFlag("more", &Out::haveMore),
        resultInteger("numberOfObjectsFound", &Out::numberOfThingsFound)};
};

// The insert methods return the object as the server made it.
template <Op op, typename Out = OutOf<op>>
struct InsertMethod : MethodRow<op> {
    static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
};

QDJS_SERVER_ROW_OF(InsertMethod, insert) {
    static constexpr Input<In> inputs[] = {
        optionalObject("parameters", &In::parameters), requiredObject("object", &In::object),
        content("content", &In::content), integer("mode", &In::mode),
        selector(&In::attributeSelector)};
};

QDJS_SERVER_ROW_OF(InsertMethod, insertDocument) {
    static constexpr Input<In> inputs[] = {
        optionalObject("parameters", &In::parameters),
        requiredObject("object", &In::object),
        content("content", &In::content),
        requiredString("parentidentifier", &In::parentIdentifier),
        integer("mode", &In::mode),
        selector(&In::attributeSelector)};
};

QDJS_SERVER_ROW_OF(InsertMethod, insertCollection) {
    static constexpr Input<In> inputs[] = {
        optionalObject("parameters", &In::parameters), requiredObject("object", &In::object),
        requiredString("parentidentifier", &In::parentIdentifier),
        selector(&In::attributeSelector)};
};

QDJS_SERVER_ROW_OF(InsertMethod, insertAnchor) {
    static constexpr Input<In> inputs[] = {
        optionalObject("parameters", &In::parameters),
        requiredObject("object", &In::object),
        optionalString("documentidentifier", &In::documentIdentifier),
        optionalString("destinationidentifier", &In::destinationIdentifier),
        optionalString("hint", &In::hint),
        selector(&In::attributeSelector)};
};

}  // namespace qdjs_server

// Every method waits for the server: a stop ends the script at the call.
#define QDJS_SERVER_METHOD(name) \
    JS_FN(#name, jse::stoppable<qdjs_server::serverMethod<QD_API_Operation::name>>, 1, 0)
// The information methods declare no argument.
#define QDJS_SERVER_INFORMATION(name) \
    JS_FN(#name, jse::stoppable<qdjs_server::serverMethod<QD_API_Operation::name>>, 0, 0)

const JSFunctionSpec QDJS_Server::methods[] = {
    QDJS_SERVER_METHOD(object),
    QDJS_SERVER_METHOD(children),
    QDJS_SERVER_METHOD(parents),
    QDJS_SERVER_METHOD(srcAnchors),
    QDJS_SERVER_METHOD(dstAnchors),
    QDJS_SERVER_METHOD(find),
    QDJS_SERVER_METHOD(remove),
    QDJS_SERVER_METHOD(content),
    JS_FN("html", jse::stoppable<qdjs_server::serverHtml>, 1, 0),
    QDJS_SERVER_METHOD(copy),
    QDJS_SERVER_METHOD(link),
    QDJS_SERVER_METHOD(move),
    QDJS_SERVER_INFORMATION(qdStat),
    QDJS_SERVER_INFORMATION(dcStat),
    QDJS_SERVER_INFORMATION(ftStat),
    QDJS_SERVER_INFORMATION(dbStat),
    QDJS_SERVER_INFORMATION(userlist),
    QDJS_SERVER_METHOD(objectByAnchor),
    QDJS_SERVER_METHOD(dstOfSrcAnchor),
    QDJS_SERVER_METHOD(srcsOfDst),
    QDJS_SERVER_METHOD(lock),
    QDJS_SERVER_METHOD(unlock),
    QDJS_SERVER_METHOD(history),
    QDJS_SERVER_METHOD(revert),
    QDJS_SERVER_METHOD(checkOut),
    QDJS_SERVER_METHOD(checkIn),
    QDJS_SERVER_METHOD(insert),
    QDJS_SERVER_METHOD(insertDocument),
    QDJS_SERVER_METHOD(insertCollection),
    QDJS_SERVER_METHOD(insertAnchor),
    QDJS_SERVER_METHOD(replace),
    QDJS_SERVER_INFORMATION(user),
    QDJS_SERVER_INFORMATION(info),
    QDJS_SERVER_METHOD(linkVersion),
    QDJS_SERVER_METHOD(insertVersion),
    QDJS_SERVER_METHOD(replaceVersion),
    QDJS_SERVER_METHOD(removeVersion),
    QDJS_SERVER_METHOD(freeVersion),
    QDJS_SERVER_METHOD(setCommittedVersion),
    QDJS_SERVER_METHOD(configurationHistory),
    QDJS_SERVER_METHOD(saveConfiguration),
    QDJS_SERVER_METHOD(restoreConfiguration),
    QDJS_SERVER_METHOD(mergeConfiguration),
    QDJS_SERVER_METHOD(removeConfiguration),
    QDJS_SERVER_METHOD(startProgress),
    QDJS_SERVER_METHOD(endProgress),
    QDJS_SERVER_METHOD(setProgress),
    QDJS_SERVER_METHOD(getProgress),
    QDJS_SERVER_METHOD(serverList),
    JS_FS_END,
};

const JSFunctionSpec QDJS_Server::identifyFunction[] = {
    QDJS_SERVER_METHOD(identify),
    JS_FS_END,
};

#undef QDJS_SERVER_INFORMATION
#undef QDJS_SERVER_METHOD

bool QDJS_Server::standAlone = false;
bool QDJS_Server::protocolSelectable = false;

namespace {

constexpr int NATIVE_PORT = 418;
constexpr int QDTP_PORT = 80;

// The classes whose objects the methods take as `this`, besides this one.
constexpr size_t MAX_ACCEPTED = 4;
const JSClass* acceptedClasses[MAX_ACCEPTED] = {};

bool accepted(const JSClass* clasp) {
    if (clasp == QDJS_Server::jsClass()) return true;
    for (const JSClass* other : acceptedClasses)
        if (other && other == clasp) return true;
    return false;
}

// A key of the constructor's argument object; a read that fails, or a value
// of another type, leaves the default.
JS::Value key(JSContext* cx, JS::HandleObject argument, const char* name) {
    JS::RootedValue value(cx);
    if (!jse::getProperty(cx, argument, name, &value)) {
        JS_ClearPendingException(cx);
        return JS::UndefinedValue();
    }
    return value;
}

void identifyAnonymously(QD_API& api) {
    QD_API_identify_In in;
    in.userName = QD_API_String(QDJS_Server::ANONYMOUS_USER);
    in.password = QD_API_String(OdStub::placeholderPassword());
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_constructor going to anonymous()");
    QDJS_BlockingCall blocking;
    (void)api.identify(in);  // an unidentified connection still works; its error is the server's
}

std::string bytesOf(JSContext* cx, const JS::Value& value) {
    std::string bytes;
    if (!jse::stringBytes(cx, value.toString(), bytes)) JS_ClearPendingException(cx);
    return bytes;
}

void readSpecObject(JSContext* cx, JS::HandleObject argument, QDJS_Server::ConnectionSpec& spec) {
    JS::RootedValue value(cx, key(cx, argument, "host"));
    spec.host = value.isString() ? bytesOf(cx, value) : "localhost";
    if (QDJS_Server::protocolSelectable) {
        value = key(cx, argument, "protocol");
        spec.qdtp = value.isString() && bytesOf(cx, value) == "QDTP";
    }
    value = key(cx, argument, "port");
    spec.port = jse::isInteger(value) ? jse::integerOf(value) : spec.qdtp ? QDTP_PORT : NATIVE_PORT;
    if (!spec.qdtp) return;
    value = key(cx, argument, "proxyport");
    const int proxyPort = jse::isInteger(value) ? jse::integerOf(value) : 0;
    value = key(cx, argument, "proxyhost");
    const std::string proxyHost = value.isString() ? bytesOf(cx, value) : "";
    // A proxy key given alone is ignored.
    if (proxyPort != 0 && !proxyHost.empty()) {
        spec.proxyHost = proxyHost;
        spec.proxyPort = proxyPort;
    }
}

QD_API_String apiString(const std::string& bytes) {
    return QD_API_String(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

bool QDJS_Server::readConnectionSpec(JSContext* cx, const JS::HandleValueArray& args,
                                     ConnectionSpec& spec) {
    spec = ConnectionSpec();
    if (args.length() >= 1 && args[0].isString()) {
        spec.host = bytesOf(cx, args[0]);
        spec.port =
            args.length() >= 2 && jse::isInteger(args[1]) ? jse::integerOf(args[1]) : NATIVE_PORT;
        return true;
    }
    if (args.length() == 1 && args[0].isObject()) {
        JS::RootedObject argument(cx, &args[0].toObject());
        readSpecObject(cx, argument, spec);
        return true;
    }
    return false;
}

QD_API* QDJS_Server::makeConnection(JSContext* cx, const JS::CallArgs& args,
                                    const char* className) {
    ConnectionSpec spec;
    if (!readConnectionSpec(cx, args, spec)) {
        (void)jse::reportError(cx, "%s.constructor(): wrong arguments", className);
        return nullptr;
    }
    // A port is never wrapped into the 16 bits of the wire: a wrong one
    // would reach another server.
    const bool proxied = spec.proxyPort != 0;
    for (const int port : {spec.port, proxied ? spec.proxyPort : 1}) {
        if (port < 1 || port > 65535) {
            (void)jse::reportError(cx, "%s.constructor(): %d is not a port (1 to 65535)", className,
                                   port);
            return nullptr;
        }
    }
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_constructor() new ctor, ("
                                      << (spec.qdtp ? "QDTP" : "ODCSP") << ") host=" << spec.host
                                      << " , port=" << spec.port);
    if (spec.qdtp) {
        if (spec.proxyPort != 0)
            return new QD_API_QDTP(apiString(spec.host), spec.port, apiString(spec.proxyHost),
                                   spec.proxyPort);
        return new QD_API_QDTP(apiString(spec.host), spec.port);
    }
    QD_API* api = new QD_API_ODCSP(apiString(spec.host), spec.port);
    if (!standAlone) identifyAnonymously(*api);
    return api;
}

std::unique_ptr<QD_APIHolderPtr> QDJS_Server::construct(JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_constructor()");
    QD_API* api = makeConnection(cx, args, "QD_API_Server");
    if (!api) return nullptr;
    return std::make_unique<QD_APIHolderPtr>(new QD_APIHolder(api, true));
}

bool QDJS_Server::initialize(JSContext* cx, JS::HandleObject obj, QD_APIHolderPtr&,
                             const JS::CallArgs& args) {
    if (defineOwnFunctions(cx, obj, args.isConstructing() ? nullptr : methods, true)) return true;
    return jse::reportError(cx, "QD_API_Server.constructor: JS_DefineFunction() failed");
}

bool QDJS_Server::defineOwnFunctions(JSContext* cx, JS::HandleObject obj,
                                     const JSFunctionSpec* table, bool withIdentify) {
    return (!table || JS_DefineFunctions(cx, obj, table)) &&
           (!withIdentify || JS_DefineFunctions(cx, obj, identifyFunction));
}

JSObject* QDJS_Server::newServerObject(JSContext* cx, const QD_APIHolderPtr& holder,
                                       bool noIdentify) {
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::qdjs_NewServerObject(): QD_APIHolderPtr");
    JS::RootedObject obj(cx, newObject(cx, std::make_unique<QD_APIHolderPtr>(holder)));
    if (!obj || !defineOwnFunctions(cx, obj, methods, !noIdentify)) return nullptr;
    return obj;
}

JSObject* QDJS_Server::newServerObject(JSContext* cx, QD_API* api, bool noIdentify) {
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::qdjs_NewServerObject(): QD_API");
    QD_APIHolderPtr holder(new QD_APIHolder(api, true));
    return newServerObject(cx, holder, noIdentify);
}

void QDJS_Server::acceptClass(const JSClass* clasp) {
    for (const JSClass*& slot : acceptedClasses) {
        if (slot == clasp) return;
        if (!slot) {
            slot = clasp;
            return;
        }
    }
}

QD_APIHolderPtr QDJS_Server::holderOf(const JS::Value& value) {
    if (!value.isObject()) return QD_APIHolderPtr();
    JSObject* obj = &value.toObject();
    if (!accepted(JS::GetClass(obj))) return QD_APIHolderPtr();
    QD_APIHolderPtr* holder = jse::privateOf<QD_APIHolderPtr>(obj);
    if (!holder || !holder->get() || !(*holder)->api) return QD_APIHolderPtr();
    return *holder;
}

QD_API* QDJS_Server::connectionOf(const JS::Value& value) {
    QD_APIHolderPtr holder = holderOf(value);
    return holder.get() ? holder->api : nullptr;
}
