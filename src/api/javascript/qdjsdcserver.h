#ifndef QD_API_JAVASCRIPT_QDJSDCSERVER_H
#define QD_API_JAVASCRIPT_QDJSDCSERVER_H

// The script class QD_DC_API_Server: a server connection seen through the
// document-class layer (QD_DC_API). Its prototype inherits from
// QD_API_Server's, so every QD_API_Server method works on it, and each
// operation that acts on one object runs the "qd_api_<operation>" method of
// that object's class unless the object is raw.
//
//   var s = new QD_DC_API_Server("host", 4711);     // arguments as QD_API_Server
//   s.children({objectidentifier: id});              // routed through the class
//   s.raw = true;                                    // straight to the server
//   var r = s.construct({classname: "Folder", parameters: {Name: "Inbox"}});
//   r.error, r.parameters, r.objectidentifier, r.pointer
//   s.call({objectidentifier: id, methodname: "m", parameters: {a: 1}});
//   s.classDefinition({classname: "Folder"}).classdefinition
//   s.makePtr({objectidentifier: id}).pointer
//   s.set("title", "x", id); s.get("title", id).value
//
// Like QD_API_Server, a method returns an object whose `error` holds the
// operation's error; only a malformed call is a script error.
//
// A running document-class method reaches the server through the same layer,
// with an object that has no `identify` at all:
//
//   JSObject* s = QDJS_DCServer::newObjectFromLayer(cx, thinLayer, true);

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/public/qd_api.h"
#include "api/javascript/engine/jsclass.h"
#include "api/javascript/qdjsserver.h"
#include "api/ssp/cplusplus/qd_dc_api.h"

class QDJS_DCServer : public jse::ScriptClass<QDJS_DCServer, QD_APIHolderPtr> {
  public:
    static constexpr const char* name = "QD_DC_API_Server";
    static const JSFunctionSpec methods[];
    static const JSPropertySpec properties[];
    static const JSClass* parentClass() { return QDJS_Server::jsClass(); }
    static std::unique_ptr<QD_APIHolderPtr> construct(JSContext* cx, const JS::CallArgs& args);
    // As QD_API_Server's: `identify` of its own with `new`; without, the
    // object returned has this class's methods and `identify` of its own.
    static bool initialize(JSContext* cx, JS::HandleObject obj, QD_APIHolderPtr& holder,
                           const JS::CallArgs& args);

    // Installs the class after QD_API_Server, whose methods then take its
    // objects as `this`.
    [[nodiscard]] static bool install(JSContext* cx, JS::HandleObject global);

    // A new object over a new layer (raw off) on a shared connection, with
    // this class's methods of its own and, unless noIdentify, `identify`.
    // Null when the engine refuses.
    static JSObject* newServerObject(JSContext* cx, const QD_APIHolderPtr& connection,
                                     bool noIdentify);
    // As above, taking ownership of connection.
    static JSObject* newServerObject(JSContext* cx, QD_API* connection, bool noIdentify);
    // A new object that takes over layer.
    static JSObject* newObjectFromLayer(JSContext* cx, QD_DC_API* layer, bool noIdentify);
    // A new object sharing a holder whose API object is a QD_DC_API; null
    // for any other holder.
    static JSObject* newObjectFromLayer(JSContext* cx, const QD_APIHolderPtr& layer,
                                        bool noIdentify);

    // The layer of a QD_DC_API_Server object; null for anything else.
    static QD_DC_API* layerOf(const JS::Value& value);
};

#endif
