#ifndef QD_API_JAVASCRIPT_ENGINE_JSREGISTRY_H
#define QD_API_JAVASCRIPT_ENGINE_JSREGISTRY_H

// What a global object is given: one table of script classes and function
// tables, installed in table order. Every entry names the globals it belongs
// on with bits of a mask the program defines (every global, the program's
// own global ...). Installing stops at the first entry that fails and names
// it, so a class that cannot be made is an error at start-up.
//
// A global of the furnished-on-demand class (lazyGlobalClass) is given
// nothing at first: each entry of its scopes is installed the first time a
// script names it, a function table one function at a time, and a class
// also when the program wants its prototype (to hand a script an object of
// it). Enumerating the global installs every entry of its scopes, so what a
// script lists is what it would have found. Such globals cost little until
// used: a method that calls itself 200 deep keeps 200 of them alive.

#include <jsapi.h>

#include <cstddef>
#include <type_traits>

namespace jse {

struct Registration {
    const char* name;  // named when installing fails
    bool (*install)(JSContext* cx, JS::HandleObject global);
    const JSFunctionSpec* functions;  // defined on the global when there is no install
    unsigned scopes;
    // The global property install defines (null: none a script can name).
    const char* globalName = nullptr;
    // The class whose prototype install registers on the global (null: none).
    const JSClass* (*jsClass)() = nullptr;
    // Whether what install defines includes natives of the program, which
    // may wait outside the project's code (false: data alone).
    bool natives = true;
    // A standard class install makes (null: none), which a listing gives
    // right before the global name whenever the script made it, as a global
    // furnished at once has it.
    const char* standardClassMade = nullptr;
};

// The global name of a script class: its constructor's, or its one object's.
template <typename Class>
constexpr const char* globalNameOf() {
    if constexpr (std::is_same_v<std::decay_t<decltype(Class::construct)>, std::nullptr_t>)
        return Class::instanceName;
    else
        return Class::name;
}

// The entry of a script class (see ScriptClass).
template <typename Class>
constexpr Registration scriptClass(unsigned scopes) {
    return {Class::name, &Class::install, nullptr, scopes, globalNameOf<Class>(), &Class::jsClass};
}

// The entry of a script class with a constructor, installed without it: its
// prototype serves the objects the program hands to scripts, while no script
// can make one (the global name and the prototype's "constructor" are gone).
template <typename Class>
constexpr Registration prototypeOnly(unsigned scopes) {
    Registration entry{Class::name, &Class::installWithoutConstructor, nullptr, scopes};
    entry.jsClass = &Class::jsClass;
    return entry;
}

// The entry of a table of global functions.
constexpr Registration functionTable(const char* name, const JSFunctionSpec* functions,
                                     unsigned scopes) {
    return {name, nullptr, functions, scopes};
}

// Installs on `global`, in order, every entry whose scopes share a bit with
// `scopes`. False at the first failure, with `failed` set to its name (a
// pending exception is cleared). A global of lazyGlobalClass only keeps the
// table and the scopes here and gets the entries on demand (a process has
// one such table).
[[nodiscard]] bool installRegistrations(JSContext* cx, JS::HandleObject global,
                                        const Registration* table, size_t count, unsigned scopes,
                                        const char*& failed);

template <size_t N>
[[nodiscard]] bool installRegistrations(JSContext* cx, JS::HandleObject global,
                                        const Registration (&table)[N], unsigned scopes,
                                        const char*& failed) {
    return installRegistrations(cx, global, table, N, scopes, failed);
}

// The class of a global furnished on demand: the plain global class
// ("global", standard classes resolved lazily) that also resolves the
// entries of its registration table.
const JSClass* lazyGlobalClass();

namespace detail {
// For classPrototype: installs the entry of `clasp` on a global furnished on
// demand if its scopes have one and it is not installed yet. `found` tells
// whether there was one; false when installing it failed.
[[nodiscard]] bool installClassOnDemand(JSContext* cx, JS::HandleObject global,
                                        const JSClass* clasp, bool& found);
}  // namespace detail

}  // namespace jse

#endif
