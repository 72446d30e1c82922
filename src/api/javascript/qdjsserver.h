#ifndef QD_API_JAVASCRIPT_QDJSSERVER_H
#define QD_API_JAVASCRIPT_QDJSSERVER_H

// The script class QD_API_Server: a script's connection to the document
// server.
//
//   var s = new QD_API_Server("host", 4711);               // native protocol
//   var s = new QD_API_Server({host: "h", protocol: "QDTP", port: 8080,
//                              proxyhost: "p", proxyport: 3128});
//   var r = s.object({objectidentifier: "0x00000001"});
//   if (r.error.error()) ...                                // never thrown
//
// `identify` is no method of the prototype: an object made with `new` has it
// as its own; called without `new`, the constructor returns an object that
// has the methods and `identify` as its own properties.
//
// Every method takes one argument object, reads its properties in a fixed
// order, calls one client API operation and returns a plain object whose
// `error` comes first. Only a malformed argument is a script error. The
// methods are rows of tables (qdjsserver.cpp, qdjsservermethods.h).
//
// The connection is a reference-counted QD_APIHolder; an instance keeps one
// reference, so other objects sharing the holder keep it open.
//
//   JSObject* s = QDJS_Server::newServerObject(cx, holder, false);
//
// Another class whose objects keep their connection the same way (a
// QD_APIHolderPtr as private value) and whose prototype chains to this one
// calls acceptClass() once; the methods then take its objects as `this`.

#include <jsapi.h>

#include <memory>
#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_Server : public jse::ScriptClass<QDJS_Server, QD_APIHolderPtr> {
  public:
    static constexpr const char* name = "QD_API_Server";
    // The 49 methods of the prototype.
    static const JSFunctionSpec methods[];
    // `identify`, which no prototype has: each object that may identify its
    // connection carries it itself.
    static const JSFunctionSpec identifyFunction[];
    static std::unique_ptr<QD_APIHolderPtr> construct(JSContext* cx, const JS::CallArgs& args);
    // With `new`, the object gets `identify` of its own; called as a
    // function, the object it returns also has the methods of its own.
    static bool initialize(JSContext* cx, JS::HandleObject obj, QD_APIHolderPtr& holder,
                           const JS::CallArgs& args);
    // Defines `table` (when given) and, when asked, `identify` on obj.
    [[nodiscard]] static bool defineOwnFunctions(JSContext* cx, JS::HandleObject obj,
                                                 const JSFunctionSpec* table, bool withIdentify);

    // When true, a new native connection is not identified anonymously.
    static bool standAlone;
    // When true, the argument object's `protocol` may choose QDTP.
    static bool protocolSelectable;
    // The anonymous identity sent when standAlone is false.
    static constexpr const char* ANONYMOUS_USER = "anonymous";

    // What the constructor's arguments ask for.
    struct ConnectionSpec {
        bool qdtp = false;
        std::string host;
        int port = 0;
        std::string proxyHost;  // QDTP only: both proxy fields set, or neither
        int proxyPort = 0;
    };
    // Reads a host string with an optional integer port, or one argument
    // object (host, protocol, port, proxyhost, proxyport); false when the
    // arguments fit neither form. Reports nothing.
    static bool readConnectionSpec(JSContext* cx, const JS::HandleValueArray& args,
                                   ConnectionSpec& spec);

    // The connection the arguments describe (a host string with an optional
    // port, or one argument object), owned by the caller; null when the
    // arguments fit no form. Reports nothing.
    static QD_API* makeConnection(JSContext* cx, const JS::CallArgs& args);

    // A new server object sharing holder (one more reference), with the
    // methods as its own properties and, unless noIdentify, `identify`.
    // Null when the engine refuses.
    static JSObject* newServerObject(JSContext* cx, const QD_APIHolderPtr& holder, bool noIdentify);
    // As above, taking ownership of api.
    static JSObject* newServerObject(JSContext* cx, QD_API* api, bool noIdentify);

    // Lets the methods run on objects of another class (see above).
    static void acceptClass(const JSClass* clasp);
    // The connection of a server object (this class or an accepted one);
    // null for any other value, the prototype included.
    static QD_API* connectionOf(const JS::Value& value);
    // The holder of that connection (one more reference), to keep it open
    // beyond the server object's life; empty where connectionOf is null.
    static QD_APIHolderPtr holderOf(const JS::Value& value);
};

#endif
