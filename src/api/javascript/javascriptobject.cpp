/*
 * Builds a script's global object, gives it a prototype and its script classes, and keeps it
 * rooted while the wrapper lives. The public constructor and confined() differ in how the engine
 * object is made, then share furnish_, which stores the object only after every step has
 * succeeded. A failure is neither thrown nor returned: obj() stays null, so callers have to test
 * it.
 */
#include "api/javascript/javascriptobject.h"

#include "api/javascript/engine/jsconfine.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjsserver.h"
#include "common/utils/verbose.h"

JavaScriptObject::JavaScriptObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto,
                                   unsigned scopes, JS::HandleObject compartmentOf) {
    QD_TRACE("DEB_JS", "JavaScriptObject::JavaScriptObject(): cx = "
                           << tracePointer(cx) << ", classp = " << tracePointer(classp)
                           << ", proto = " << tracePointer(proto.get()));
    QD_TRACE("DEB_JS", "JavaScriptObject::JavaScriptObject(): class = " << (classp ? classp->name
                                                                                   : "global"));
    // A global that inherits from another lives in its compartment.
    JS::RootedObject obj(cx,
                         jse::newGlobalObject(cx, classp, compartmentOf ? compartmentOf : proto));
    furnish_(cx, obj, proto, scopes);
}

JavaScriptObjectPtr JavaScriptObject::confined(JSContext* cx, const JSClass* classp,
                                               unsigned scopes, JS::HandleObject zoneOf) {
    // The default constructor leaves obj_ null, so a refused global still yields a non-null
    // pointer whose obj() is null.
    JavaScriptObjectPtr made(new JavaScriptObject());
    JS::RootedObject obj(cx, jse::newConfinedGlobalObject(cx, classp, zoneOf));
    made->furnish_(cx, obj, nullptr, scopes);
    return made;
}

void JavaScriptObject::furnish_(JSContext* cx, JS::HandleObject obj, JS::HandleObject proto,
                                unsigned scopes) {
    if (!obj) return;
    {
        // The prototype and the classes are set with the new global's realm entered; the block
        // restores the previous realm before the object is kept.
        JSAutoRealm realm(cx, obj);
        if (!JS_SetPrototype(cx, obj, proto)) return;
        QD_TRACE("DEB_JS", "JavaScriptObject::furnish_(): new obj_ = " << tracePointer(obj.get()));
        if (!QDJS_Registry::install(cx, obj, scopes, failed_)) return;
    }
    // The root held by the calling function ends with that function; this one keeps the global
    // from being collected until the destructor deletes it.
    obj_ = new JS::PersistentRootedObject(cx, obj);
}

JavaScriptObject::~JavaScriptObject() {
    delete obj_;
}

QDJS_GlobalObject::QDJS_GlobalObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto)
    : JavaScriptObject(cx, classp, proto,
                       proto ? QDJS_Registry::PROGRAM_GLOBAL : QDJS_Registry::SCRIPT_GLOBAL) {
    // qdjs scripts identify themselves and may choose the protocol. The
    // global of a method inherits from the script's and leaves the flags.
    if (proto) return;
    QDJS_Server::standAlone = true;
    QDJS_Server::protocolSelectable = true;
}
