#include "api/javascript/engine/jsconfine.h"

#include <js/Principals.h>
#include <js/Realm.h>
#include <js/RealmOptions.h>
#include <js/Wrapper.h>
#include <js/WrapperCallbacks.h>
#include <jsfriendapi.h>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jslazybound.h"

namespace jse {

namespace {

// The principals of one confined global: they only need to differ from
// every other's. The context's own code has none.
class ConfinedPrincipals final : public JSPrincipals {
  public:
    // Confined code is never written to a structured clone.
    bool write(JSContext*, JSStructuredCloneWriter*) override { return false; }
    bool isSystemOrAddonPrincipal() override { return false; }
};

void destroyPrincipals(JSPrincipals* principals) {
    delete static_cast<ConfinedPrincipals*>(principals);
}

// Code without principals (the context's own) sees every frame; confined
// code the frames of its own global only.
bool subsumes(JSPrincipals* first, JSPrincipals* second) {
    return first == nullptr || first == second;
}

// Eval and Function stay allowed; their text is looked at as a script's is.
// (WebAssembly comes here too, without a text.)
bool codeGenerationAllowed(JSContext* cx, JS::RuntimeCode kind, JS::HandleString code) {
    if (kind == JS::RuntimeCode::JS && code) beforeCompiling(cx, code);
    return true;
}

const JSSecurityCallbacks securityCallbacks = {
    codeGenerationAllowed,
    subsumes,
};

// Refuses every access to the object behind it. Having a security policy,
// it also cannot be unwrapped by the engine's checked unwrapping, which is
// what makes `caller` answer null for a function behind it.
class DeniedWrapper final : public LazilyBound<js::CrossCompartmentSecurityWrapper> {
  public:
    constexpr DeniedWrapper() : LazilyBound(0) {}
    static const DeniedWrapper singleton;
};

const DeniedWrapper DeniedWrapper::singleton;

bool confinedRealm(JS::Realm* realm) {
    return realm && JS::GetRealmPrincipals(realm) != nullptr;
}

// Chooses the wrapper of an object entering the current compartment from
// another: confined code gets one that refuses everything, any other code a
// transparent one.
JSObject* wrapForCompartment(JSContext* cx, JS::HandleObject, JS::HandleObject obj) {
    const js::Wrapper* handler = runningConfined(cx)
                                     ? static_cast<const js::Wrapper*>(&DeniedWrapper::singleton)
                                     : &js::CrossCompartmentWrapper::singleton;
    return js::Wrapper::New(cx, obj, handler);
}

const JSWrapObjectCallbacks wrapCallbacks = {wrapForCompartment, nullptr};

}  // namespace

void installConfinement(JSContext* cx) {
    JS_SetWrapObjectCallbacks(cx, &wrapCallbacks);
    JS_SetSecurityCallbacks(cx, &securityCallbacks);
    JS_InitDestroyPrincipalsCallback(cx, destroyPrincipals);
}

bool runningConfined(JSContext* cx) {
    return confinedRealm(JS::GetCurrentRealmOrNull(cx));
}

JSObject* newConfinedGlobalObject(JSContext* cx, const JSClass* clasp, JS::HandleObject zoneOf) {
    JS::RealmOptions options;
    if (zoneOf)
        options.creationOptions().setNewCompartmentInExistingZone(zoneOf);
    else
        options.creationOptions().setNewCompartmentAndZone();
    // Held across the creation, so that a refused global frees them.
    JSPrincipals* principals = new ConfinedPrincipals;
    JS_HoldPrincipals(principals);
    JSObject* global = newGlobalObject(cx, clasp, principals, options);
    JS_DropPrincipals(cx, principals);
    return global;
}

}  // namespace jse
