#include "api/javascript/engine/jsregistry.h"

#include <js/Class.h>
#include <js/GCAPI.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// What a name of the table stands for: a function of an entry's table, or
// the entry itself (its global name).
struct Named {
    const Registration* entry;
    const JSFunctionSpec* function;  // null: the entry's global name

    const char* name() const { return function ? function->name.string() : entry->globalName; }
};

// Each name of the table with what it stands for, in table order: the first
// of them in a global's scopes is the one. The engine asks the globals'
// hooks about every name looked up on a global and not found there (the
// names a method's body declares, too): a look-up is a hash, not a walk
// through every name of the table.
struct TableNames {
    std::unordered_map<std::string_view, std::vector<Named>> byName;
    size_t longest = 0;  // a longer name is none of them, whatever it holds
};

TableNames& tableNames() {
    static TableNames names;
    return names;
}

// An entry's functions before its global name, and only the first of a name
// in an entry: the others could never be the one.
void indexTable(const Registration* table, size_t count) {
    TableNames& names = tableNames();
    for (const Registration* entry = table; entry != table + count; ++entry) {
        const auto add = [&](const Named& named) {
            const std::string_view name = named.name();
            std::vector<Named>& standsFor = names.byName[name];
            if (standsFor.empty() || standsFor.back().entry != entry) standsFor.push_back(named);
            names.longest = std::max(names.longest, name.size());
        };
        for (const JSFunctionSpec* spec = entry->functions; spec && spec->name; ++spec) {
            if (!spec->name.isSymbol()) add({entry, spec});
        }
        if (entry->globalName) add({entry, nullptr});
    }
}

// The characters of a name; false when they cannot be those of a name of
// the table (which are ASCII, and at most `longest` long). `spare` holds a
// two-byte name's copy.
bool nameText(jsid id, size_t longest, std::string& spare, std::string_view& text) {
    if (!id.isString()) return false;
    JSLinearString* name = id.toLinearString();
    const size_t length = JS::GetLinearStringLength(name);
    if (length > longest) return false;
    JS::AutoCheckCannotGC nogc;
    if (JS::LinearStringHasLatin1Chars(name)) {
        text = {reinterpret_cast<const char*>(JS::GetLatin1LinearStringChars(nogc, name)), length};
        return true;
    }
    const char16_t* chars = JS::GetTwoByteLinearStringChars(nogc, name);
    spare.resize(length);
    for (size_t i = 0; i < length; ++i) {
        if (chars[i] >= 0x80) return false;
        spare[i] = static_cast<char>(chars[i]);
    }
    text = spare;
    return true;
}

// What `id` names in the global's scopes (in any, for no global); null when
// nothing.
const Named* namedBy(jsid id, JSObject* global) {
    const TableNames& names = tableNames();
    std::string spare;
    std::string_view text;
    if (!nameText(id, names.longest, spare, text)) return nullptr;
    const auto found = names.byName.find(text);
    if (found == names.byName.end()) return nullptr;
    for (const Named& named : found->second) {
        if (!global || inScope(*named.entry, global)) return &named;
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
    const Named* named = namedBy(id, global);
    if (!named) return true;
    bool fresh = false;
    if (!markInstalled(cx, global, named->name(), fresh)) return false;
    if (!fresh) return true;
    *resolved = true;
    return named->function ? installFunction(cx, global, *named->function)
                           : installEntry(cx, global, *named->entry);
}

bool resolveLazyGlobal(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    *resolved = false;
    if (!JS_ResolveStandardClass(cx, global, id, resolved)) return false;
    if (*resolved || !id.isString()) return true;
    return installNamed(cx, global, id, resolved);
}

bool mayResolveLazyGlobal(const JSAtomState& names, jsid id, JSObject* maybeGlobal) {
    return JS_MayResolveStandardClass(names, id, maybeGlobal) || namedBy(id, maybeGlobal);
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
    if (!lazyTable) {
        try {
            indexTable(table, count);
        } catch (const std::bad_alloc&) {
            tableNames() = TableNames();
            return false;
        }
    }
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
