#ifndef QD_API_JAVASCRIPT_JAVASCRIPTOBJECT_H
#define QD_API_JAVASCRIPT_JAVASCRIPTOBJECT_H

// The global object of a script with the standard classes and the script
// classes of its scopes, installed from the registration table in its fixed
// order, and the global object of the qdjs program, which has every entry of
// the table.

#include <jsapi.h>

#include "api/javascript/qdjsregistry.h"
#include "common/utils/smartptr.h"

class JavaScriptObject : public RefCountedMTSafe {
  public:
    // `classp` null means the plain class "global"; a class given must be a
    // global class of the engine. `proto` may be null. The new global lives
    // in the compartment of `compartmentOf`, or else of `proto`, when one
    // is given. `scopes` chooses the registration entries
    // (QDJS_Registry::Scope bits).
    JavaScriptObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto,
                     unsigned scopes = QDJS_Registry::EVERY_GLOBAL,
                     JS::HandleObject compartmentOf = nullptr);
    ~JavaScriptObject() override;

    // A global without prototype behind the engine's boundary for code the
    // program does not trust (jse::newConfinedGlobalObject), in the zone of
    // `zoneOf` when one is given.
    static SmartPtr<JavaScriptObject> confined(JSContext* cx, const JSClass* classp,
                                               unsigned scopes, JS::HandleObject zoneOf);

    // Null when the engine refused the object or one of its classes.
    JSObject* obj() const { return obj_ ? obj_->get() : nullptr; }
    // The entry that could not be installed, or null.
    const char* failedRegistration() const { return failed_; }

  protected:
    JavaScriptObject() = default;
    // Gives the new global its prototype and the entries of its scopes, and
    // keeps it.
    void furnish_(JSContext* cx, JS::HandleObject obj, JS::HandleObject proto, unsigned scopes);

    JS::PersistentRootedObject* obj_ = nullptr;
    const char* failed_ = nullptr;
};

class QDJS_GlobalObject : public JavaScriptObject {
  public:
    // Without a prototype, the script's own global, which holds "argv" (the
    // arguments QDJS_Client::keepScriptArguments was given); with one (the
    // script's global), a trusted method's.
    QDJS_GlobalObject(JSContext* cx, const JSClass* classp, JS::HandleObject proto);
};

using JavaScriptObjectPtr = SmartPtr<JavaScriptObject>;

#endif
