#ifndef QD_API_JAVASCRIPT_QDJSDAP_H
#define QD_API_JAVASCRIPT_QDJSDAP_H

// The script class QD_DAP: the users and groups of the document server's
// directory, reached over a server object's connection.
//
//   var d = new QD_DAP(server);          // or QD_DAP(server)
//   var r = d.getUser({uid: "alice", attributeselector: ["cn"]});
//   if (!r.error.error()) print(r.user.cn);
//
// Every method takes exactly one argument object and returns a plain object
// whose `error` comes first and whose `user_data` hands back what the caller
// passed through. Strings are converted as the script's String() does (42
// gives "42", null "null"); an argument that does not fit is a script error
// "QDDAP.<method>(): ..." ending in the method's usage text.
//
// The directory client keeps its own reference to the server object's
// connection holder, so a QD_DAP object keeps working after the server
// object is collected, and the connection closes when both are gone.

#include <jsapi.h>

#include <memory>

#include "api/cplusplus/qddap/qddap.h"
#include "api/javascript/engine/jsclass.h"

class QDJS_DAP : public jse::ScriptClass<QDJS_DAP, QD_DAP> {
  public:
    static constexpr const char* name = "QD_DAP";
    static const JSFunctionSpec methods[];
    static std::unique_ptr<QD_DAP> construct(JSContext* cx, const JS::CallArgs& args);
    static constexpr jse::ConvertHook convert = refuseEveryConversion;

    // A new QD_DAP object around client, which it owns from then on; null
    // (and a pending report) when the engine refuses.
    static JSObject* newDapObject(JSContext* cx, std::unique_ptr<QD_DAP> client);
};

#endif
