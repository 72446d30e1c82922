// The two JavaScript interpreters of document-class methods.

#include <js/Realm.h>

#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/qdjsblockingcall.h"
#include "common/errorhandler/universalerror.h"
#include "common/utils/environ.h"

namespace {

SSP_LanguageProps javaScript(const char* context) {
    SSP_LanguageProps props(RString("JavaScript"));
    props.setVersion(RString("1.3"));
    props.setContext(RString(context));
    return props;
}

// A confined method's global: behind the engine's boundary, in a
// compartment of its own in the caller's zone, and made without prototype:
// the engine gives it the method's own Object.prototype, never the caller's
// global. It is furnished on demand: a method uses few of the classes of
// its scope, and a method nested deep keeps every global below it alive.
JavaScriptObjectPtr confinedGlobal(JSContext* cx, JS::HandleObject caller,
                                   QDJS_Registry::Global scopes) {
    return JavaScriptObject::confined(cx, jse::lazyGlobalClass(), scopes, caller);
}

}  // namespace

MethodTrust methodTrustFromEnvironment() {
    bool trusted = false;
    return Environ::getenv("QD_TRUST_STORED_METHODS", trusted) && trusted ? MethodTrust::TRUSTED
                                                                          : MethodTrust::CONFINED;
}

SSP_Interpreter_execute_Out SSP_JavaScriptInterpreter_QDJS::execute(
    const SSP_Interpreter_execute_In& in) {
    SSP_Interpreter_execute_Out out;
    out.error = SSP_DC_JavaScriptInterpreter::execute_(*this, cx_, in);
    return out;
}

SSP_LanguageProps SSP_JavaScriptInterpreter_QDJS::languageProps() {
    return javaScript("qdjs");
}

JavaScriptObjectPtr SSP_JavaScriptInterpreter_QDJS::newScriptObject(JSContext* cx,
                                                                    const JSClass* clasp,
                                                                    JS::HandleObject caller) {
    if (trust_ == MethodTrust::TRUSTED)
        return JavaScriptObjectPtr(new QDJS_GlobalObject(cx, clasp, caller));
    return confinedGlobal(cx, caller, QDJS_Registry::CONFINED_METHOD);
}

SSP_JavaScriptInterpreter::SSP_JavaScriptInterpreter(JavaScriptRuntime* runtime, MethodTrust trust)
    : runtime_(runtime), ownsRuntime_(false), trust_(trust) {}

SSP_JavaScriptInterpreter::SSP_JavaScriptInterpreter(uint32_t maxBytes, MethodTrust trust)
    : runtime_(new JavaScriptRuntime(maxBytes)), ownsRuntime_(true), trust_(trust) {}

SSP_JavaScriptInterpreter::~SSP_JavaScriptInterpreter() {
    if (ownsRuntime_) delete runtime_;
}

JSContext* SSP_JavaScriptInterpreter::runtime() const {
    return runtime_ ? runtime_->rt() : nullptr;
}

SSP_Interpreter_execute_Out SSP_JavaScriptInterpreter::execute(
    const SSP_Interpreter_execute_In& in) {
    QDJS_ScriptRun run;
    SSP_Interpreter_execute_Out out;
    JSContext* cx = runtime();
    if (!cx) {
        UniversalErrorEntry entry;
        entry.setSource(20010).setCode(4);
        out.error.add(entry);
        return out;
    }
    // Every execution starts outside the realms of the runtime's host, so
    // that the method's global inherits from nothing.
    JSAutoNullableRealm fresh(cx, nullptr);
    out.error = SSP_DC_JavaScriptInterpreter::execute_(*this, cx, in);
    return out;
}

SSP_LanguageProps SSP_JavaScriptInterpreter::languageProps() {
    return javaScript("core");
}

JavaScriptObjectPtr SSP_JavaScriptInterpreter::newScriptObject(JSContext* cx, const JSClass* clasp,
                                                               JS::HandleObject caller) {
    if (trust_ == MethodTrust::TRUSTED)
        return JavaScriptObjectPtr(new JavaScriptObject(cx, clasp, caller));
    return confinedGlobal(cx, caller, QDJS_Registry::CONFINED_HOST_METHOD);
}
