#include "api/javascript/engine/jsregistry.h"

#include <js/Class.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>

#include <cstring>

#include "api/javascript/engine/jsengine.h"

namespace jse {

namespace {

bool installEntry(JSContext* cx, JS::HandleObject global, const Registration& entry) {
    return entry.install ? entry.install(cx, global)
                         : JS_DefineFunctions(cx, global, entry.functions);
}

// What a global furnished on demand keeps in its application slots (the
// first one holds the table of class prototypes, see jsclass.cpp): its
// scopes, and an object without prototype whose property names are the
// names already installed (or being installed), so that a name the script
// deleted stays deleted.
constexpr uint32_t LAZY_SCOPES_SLOT = 1;
constexpr uint32_t LAZY_INSTALLED_SLOT = 2;

// The one table the globals furnished on demand are given.
const Registration* lazyTable = nullptr;
size_t lazyCount = 0;

bool inScope(const Registration& entry, JSObject* global) {
    const JS::Value& scopes = JS::GetReservedSlot(global, LAZY_SCOPES_SLOT);
    return scopes.isInt32() && (entry.scopes & static_cast<unsigned>(scopes.toInt32())) != 0;
}

bool sameName(jsid id, const char* name) {
    return name && id.isString() && JS_LinearStringEqualsAscii(id.toLinearString(), name);
}

// The row of the function named `id` in a function table, null when none is.
const JSFunctionSpec* functionNamed(const JSFunctionSpec* functions, jsid id) {
    for (const JSFunctionSpec* spec = functions; spec && spec->name; ++spec) {
        if (!spec->name.isSymbol() && sameName(id, spec->name.string())) return spec;
    }
    return nullptr;
}

// Marks `name` installed on the global; `fresh` tells whether it was not yet.
bool markInstalled(JSContext* cx, JS::HandleObject global, const char* name, bool& fresh) {
    JS::RootedObject installed(cx);
    const JS::Value& slot = JS::GetReservedSlot(global, LAZY_INSTALLED_SLOT);
    if (slot.isObject()) {
        installed = &slot.toObject();
    } else {
        installed = JS_NewObjectWithGivenProto(cx, nullptr, nullptr);
        if (!installed) return false;
        JS::SetReservedSlot(global, LAZY_INSTALLED_SLOT, JS::ObjectValue(*installed));
    }
    bool has = false;
    if (!JS_HasOwnProperty(cx, installed, name, &has)) return false;
    fresh = !has;
    return has || JS_DefineProperty(cx, installed, name, JS::TrueHandleValue, 0);
}

// Installs one function of a table on its own.
bool installFunction(JSContext* cx, JS::HandleObject global, const JSFunctionSpec& spec) {
    const JSFunctionSpec single[] = {spec, JS_FS_END};
    return JS_DefineFunctions(cx, global, single);
}

// Installs what names `id` (a class or one function), marked first: what
// the installing defines is looked up and must not be resolved again.
bool installNamed(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    for (size_t i = 0; i < lazyCount; ++i) {
        const Registration& entry = lazyTable[i];
        if (!inScope(entry, global)) continue;
        const JSFunctionSpec* spec = functionNamed(entry.functions, id);
        const char* name = spec ? spec->name.string() : entry.globalName;
        if (!spec && !sameName(id, name)) continue;
        bool fresh = false;
        if (!markInstalled(cx, global, name, fresh)) return false;
        if (!fresh) return true;
        *resolved = true;
        return spec ? installFunction(cx, global, *spec) : installEntry(cx, global, entry);
    }
    return true;
}

bool resolveLazyGlobal(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    *resolved = false;
    if (!JS_ResolveStandardClass(cx, global, id, resolved)) return false;
    if (*resolved || !id.isString()) return true;
    return installNamed(cx, global, id, resolved);
}

bool mayResolveLazyGlobal(const JSAtomState& names, jsid id, JSObject* maybeGlobal) {
    if (JS_MayResolveStandardClass(names, id, maybeGlobal)) return true;
    if (!id.isString()) return false;
    for (size_t i = 0; i < lazyCount; ++i) {
        const Registration& entry = lazyTable[i];
        if (maybeGlobal && !inScope(entry, maybeGlobal)) continue;
        if (sameName(id, entry.globalName) || functionNamed(entry.functions, id)) return true;
    }
    return false;
}

// Installs every name of the global's scopes not installed yet; the engine
// then lists the global's own properties as they are.
bool installEveryName(JSContext* cx, JS::HandleObject global) {
    for (size_t i = 0; i < lazyCount; ++i) {
        const Registration& entry = lazyTable[i];
        if (!inScope(entry, global)) continue;
        for (const JSFunctionSpec* spec = entry.functions; spec && spec->name; ++spec) {
            if (spec->name.isSymbol()) continue;
            bool fresh = false;
            if (!markInstalled(cx, global, spec->name.string(), fresh)) return false;
            if (fresh && !installFunction(cx, global, *spec)) return false;
        }
        if (!entry.globalName) continue;
        bool fresh = false;
        if (!markInstalled(cx, global, entry.globalName, fresh)) return false;
        if (fresh && !installEntry(cx, global, entry)) return false;
    }
    return true;
}

bool enumerateLazyGlobal(JSContext* cx, JS::HandleObject global,
                         JS::MutableHandleIdVector properties, bool enumerableOnly) {
    return installEveryName(cx, global) &&
           JS_NewEnumerateStandardClasses(cx, global, properties, enumerableOnly);
}

const JSClassOps lazyGlobalClassOps = {
    nullptr,                   // addProperty
    nullptr,                   // delProperty
    nullptr,                   // enumerate
    enumerateLazyGlobal,       // newEnumerate
    resolveLazyGlobal,         // resolve
    mayResolveLazyGlobal,      // mayResolve
    nullptr,                   // finalize
    nullptr,                   // call
    nullptr,                   // construct
    JS_GlobalObjectTraceHook,  // trace
};

const JSClass lazyGlobalClassRecord = {
    "global", JSCLASS_GLOBAL_FLAGS, &lazyGlobalClassOps, nullptr, nullptr, nullptr};

// Keeps the table for the globals of lazyGlobalClass: nothing is installed now.
bool installLazily(JS::HandleObject global, const Registration* table, size_t count,
                   unsigned scopes) {
    if (lazyTable && lazyTable != table) return false;  // one table a process
    lazyTable = table;
    lazyCount = count;
    JS::SetReservedSlot(global, LAZY_SCOPES_SLOT, JS::Int32Value(static_cast<int32_t>(scopes)));
    return true;
}

}  // namespace

const JSClass* lazyGlobalClass() {
    return &lazyGlobalClassRecord;
}

bool installRegistrations(JSContext* cx, JS::HandleObject global, const Registration* table,
                          size_t count, unsigned scopes, const char*& failed) {
    failed = nullptr;
    if (JS::GetClass(global) == lazyGlobalClass()) {
        if (installLazily(global, table, count, scopes)) return true;
        failed = "lazily installed table";
        return false;
    }
    JSAutoRealm realm(cx, global);
    for (size_t i = 0; i < count; ++i) {
        const Registration& entry = table[i];
        if ((entry.scopes & scopes) == 0) continue;
        if (!installEntry(cx, global, entry)) {
            JS_ClearPendingException(cx);
            failed = entry.name;
            return false;
        }
    }
    return true;
}

namespace detail {

bool installClassOnDemand(JSContext* cx, JS::HandleObject global, const JSClass* clasp,
                          bool& found) {
    found = false;
    if (JS::GetClass(global) != lazyGlobalClass()) return true;
    for (size_t i = 0; i < lazyCount; ++i) {
        const Registration& entry = lazyTable[i];
        if (!entry.jsClass || entry.jsClass() != clasp || !inScope(entry, global)) continue;
        found = true;
        // A class named by a script was marked when it was installed; one
        // wanted for its prototype first is marked now, so that naming it
        // later finds the constructor installed here.
        bool fresh = true;
        if (entry.globalName && !markInstalled(cx, global, entry.globalName, fresh)) return false;
        return !fresh || installEntry(cx, global, entry);
    }
    return true;
}

}  // namespace detail

}  // namespace jse
