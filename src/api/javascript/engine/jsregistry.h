#ifndef QD_API_JAVASCRIPT_ENGINE_JSREGISTRY_H
#define QD_API_JAVASCRIPT_ENGINE_JSREGISTRY_H

// What a global object is given: one table of script classes and function
// tables, installed in table order. Every entry names the globals it belongs
// on with bits of a mask the program defines (every global, the program's
// own global ...). Installing stops at the first entry that fails and names
// it, so a class that cannot be made is an error at start-up.

#include <jsapi.h>

#include <cstddef>

namespace jse {

struct Registration {
    const char* name;  // named when installing fails
    bool (*install)(JSContext* cx, JS::HandleObject global);
    const JSFunctionSpec* functions;  // defined on the global when there is no install
    unsigned scopes;
};

// The entry of a script class (see ScriptClass).
template <typename Class>
constexpr Registration scriptClass(unsigned scopes) {
    return {Class::name, &Class::install, nullptr, scopes};
}

// The entry of a script class with a constructor, installed without it: its
// prototype serves the objects the program hands to scripts, while no script
// can make one (the global name and the prototype's "constructor" are gone).
template <typename Class>
constexpr Registration prototypeOnly(unsigned scopes) {
    return {Class::name, &Class::installWithoutConstructor, nullptr, scopes};
}

// The entry of a table of global functions.
constexpr Registration functionTable(const char* name, const JSFunctionSpec* functions,
                                     unsigned scopes) {
    return {name, nullptr, functions, scopes};
}

// Installs on `global`, in order, every entry whose scopes share a bit with
// `scopes`. False at the first failure, with `failed` set to its name (a
// pending exception is cleared).
[[nodiscard]] bool installRegistrations(JSContext* cx, JS::HandleObject global,
                                        const Registration* table, size_t count, unsigned scopes,
                                        const char*& failed);

template <size_t N>
[[nodiscard]] bool installRegistrations(JSContext* cx, JS::HandleObject global,
                                        const Registration (&table)[N], unsigned scopes,
                                        const char*& failed) {
    return installRegistrations(cx, global, table, N, scopes, failed);
}

}  // namespace jse

#endif
