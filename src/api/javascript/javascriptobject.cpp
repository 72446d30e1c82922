#include "api/javascript/javascriptobject.h"

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/qdjsargs.h"
#include "api/javascript/qdjscommonfunctions.h"
#include "api/javascript/qdjscrypt.h"
#include "api/javascript/qdjsenviron.h"
#include "api/javascript/qdjsshell.h"
#include "common/utils/verbose.h"

JavaScriptObject::JavaScriptObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto) {
    QD_TRACE("DEB_JS", "JavaScriptObject::JavaScriptObject(): cx = "
                           << tracePointer(cx) << ", classp = " << tracePointer(classp)
                           << ", proto = " << tracePointer(proto.get()));
    QD_TRACE("DEB_JS", "JavaScriptObject::JavaScriptObject(): class = " << (classp ? classp->name
                                                                                   : "global"));
    JS::RootedObject obj(cx, jse::newGlobalObject(cx, classp));
    if (!obj) return;
    {
        JSAutoRealm realm(cx, obj);
        if (!JS_SetPrototype(cx, obj, proto)) return;
        QD_TRACE("DEB_JS",
                 "JavaScriptObject::JavaScriptObject(): new obj_ = " << tracePointer(obj.get()));
        if (!initClasses(cx, obj)) return;
    }
    obj_ = new JS::PersistentRootedObject(cx, obj);
}

JavaScriptObject::~JavaScriptObject() {
    delete obj_;
}

bool JavaScriptObject::initClasses(JSContext* cx, JS::HandleObject obj) {
    if (!jse::initStandardClasses(cx, obj)) return false;
    QDJS_CommonFunctions::qdjs_InitCommonFunctions(cx, obj);
    QDJS_Crypt::qdjs_InitCryptFunction(cx, obj);
    return true;
}

QDJS_GlobalObject::QDJS_GlobalObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto)
    : JavaScriptObject(cx, classp, proto) {
    if (!obj_) return;
    JS::RootedObject obj(cx, obj_->get());
    JSAutoRealm realm(cx, obj);
    QDJS_Environ::qdjs_NewEnvironObject(cx, obj);
    QDJS_Shell::qdjs_InitShellFunctions(cx, obj);
    QDJS_Optionparser::qdjs_InitOptionparserClass(cx, obj);
}

bool QDJS_GlobalObject::defineArgs(JSContext* cx, int count, char** list) {
    if (!obj_) return false;
    JS::RootedObject obj(cx, obj_->get());
    JSAutoRealm realm(cx, obj);
    return QDJS_Client::qdjs_defineArgsObject(cx, obj, count, list);
}
