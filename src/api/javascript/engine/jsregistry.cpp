#include "api/javascript/engine/jsregistry.h"

#include <js/Class.h>
#include <js/GCAPI.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/String.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsstop.h"

namespace jse {

namespace {

// An entry that gives a script natives of the program, which may wait
// outside the project's code, needs the stop thread to watch them (jsstop.h).
bool installEntry(JSContext* cx, JS::HandleObject global, const Registration& entry) {
    if (entry.natives) needStopThread();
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

// What a name of the table stands for: a function of an entry's table, the
// entry itself (its global name), or the standard class it makes (which
// only the listing places).
struct Named {
    const Registration* entry;
    const JSFunctionSpec* function;  // null: the entry's global name or class
    bool standardClass = false;

    const char* name() const {
        if (standardClass) return entry->standardClassMade;
        return function ? function->name.string() : entry->globalName;
    }
};

// Each name of the table with what it stands for, sorted by name and, for
// one name, in table order: the first of them in a global's scopes is the
// one. The engine asks the globals' hooks about every name looked up on a
// global and not found there (the names a method's body declares, too): a
// look-up is a binary search, not a walk through every name of the table.
// One block holds them all, made when the table is given.
struct TableNames {
    struct Row {
        std::string_view name;
        Named named;
    };
    std::vector<Row> rows;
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
    std::vector<TableNames::Row>& rows = names.rows;
    size_t total = 0;
    for (const Registration* entry = table; entry != table + count; ++entry) {
        for (const JSFunctionSpec* spec = entry->functions; spec && spec->name; ++spec) ++total;
        total += 2;
    }
    rows.reserve(total);
    for (const Registration* entry = table; entry != table + count; ++entry) {
        const auto add = [&](const Named& named) {
            rows.push_back({named.name(), named});
            names.longest = std::max(names.longest, rows.back().name.size());
        };
        for (const JSFunctionSpec* spec = entry->functions; spec && spec->name; ++spec) {
            if (!spec->name.isSymbol()) add({entry, spec});
        }
        if (entry->standardClassMade) add({entry, nullptr, true});
        if (entry->globalName) add({entry, nullptr});
    }
    // Stable: a name's rows keep their table order, and an entry's rows of
    // one name stay next to each other, the first of them first.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const TableNames::Row& a, const TableNames::Row& b) { return a.name < b.name; });
    const auto sameNameAndEntry = [](const TableNames::Row& a, const TableNames::Row& b) {
        return a.name == b.name && a.named.entry == b.named.entry;
    };
    rows.erase(std::unique(rows.begin(), rows.end(), sameNameAndEntry), rows.end());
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
    const auto first = std::lower_bound(
        names.rows.begin(), names.rows.end(), text,
        [](const TableNames::Row& row, std::string_view name) { return row.name < name; });
    for (auto row = first; row != names.rows.end() && row->name == text; ++row) {
        if (!global || inScope(*row->named.entry, global)) return &row->named;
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
    needStopThread();
    const JSFunctionSpec single[] = {spec, JS_FS_END};
    return JS_DefineFunctions(cx, global, single);
}

// Installs what names `id` (a class or one function), marked first: what
// the installing defines is looked up and must not be resolved again.
bool installNamed(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    const Named* named = namedBy(id, global);
    if (!named || named->standardClass) return true;
    bool fresh = false;
    if (!markInstalled(cx, global, named->name(), fresh)) return false;
    if (!fresh) return true;
    *resolved = true;
    return named->function ? installFunction(cx, global, *named->function)
                           : installEntry(cx, global, *named->entry);
}

bool resolveLazyGlobal(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    *resolved = false;
    if (!resolveStandardClass(cx, global, id, resolved)) return false;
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

// What the enumerate hook gives: the global's own names in the order of a
// global furnished at once, or (for the listings this file makes itself)
// the standard classes not made yet, or nothing.
enum class Listing { IN_TABLE_ORDER, STANDARD_CLASSES, NOTHING };
Listing listing = Listing::IN_TABLE_ORDER;
// How many names the last listing of the standard classes gave.
size_t standardCount = 0;

class ListingAs {
  public:
    explicit ListingAs(Listing now) : before_(listing) { listing = now; }
    ~ListingAs() { listing = before_; }
    ListingAs(const ListingAs&) = delete;
    ListingAs& operator=(const ListingAs&) = delete;

  private:
    Listing before_;
};

// The names a global has when it is made, before its entries are
// installed (Object, Function ...): the same for every global of the class.
std::vector<std::string>& namesAtCreation() {
    static std::vector<std::string> names;
    return names;
}

bool noteNamesAtCreation(JSContext* cx, JS::HandleObject global) {
    JS::RootedIdVector own(cx);
    {
        ListingAs nothing(Listing::NOTHING);
        if (!js::GetPropertyKeys(cx, global, JSITER_OWNONLY | JSITER_HIDDEN, &own)) return false;
    }
    std::vector<std::string> names;
    std::string spare;
    std::string_view text;
    for (jsid id : own) {
        if (nameText(id, SIZE_MAX, spare, text)) names.emplace_back(text);
    }
    namesAtCreation() = std::move(names);
    return true;
}

bool madeWithTheGlobal(jsid id) {
    std::string spare;
    std::string_view text;
    const auto& names = namesAtCreation();
    return nameText(id, SIZE_MAX, spare, text) &&
           std::find(names.begin(), names.end(), text) != names.end();
}

// Where an entry's name stands in the table: its entry, and in the entry
// its functions, the standard class it makes, its global name.
std::pair<size_t, size_t> tablePosition(const Named& named) {
    const size_t entry = static_cast<size_t>(named.entry - lazyTable);
    if (named.function)
        return {entry, static_cast<size_t>(named.function - named.entry->functions)};
    return {entry, named.standardClass ? SIZE_MAX - 1 : SIZE_MAX};
}

// The global's own names as the same global furnished at once lists them
// (every entry is installed by now): the standard classes not made yet,
// then its own properties in the order they came, where the names of its
// entries come in table order right after the names it was made with, as
// though they had all been installed then. The engine lists the names this
// hook gives first, each once, then the global's own names it has not met.
bool listInTableOrder(JSContext* cx, JS::HandleObject global, JS::MutableHandleIdVector properties,
                      bool enumerableOnly) {
    JS::RootedIdVector own(cx);
    {
        ListingAs standard(Listing::STANDARD_CLASSES);
        standardCount = 0;
        const unsigned flags = JSITER_OWNONLY | (enumerableOnly ? 0 : JSITER_HIDDEN);
        if (!js::GetPropertyKeys(cx, global, flags, &own)) return false;
    }
    // The standard names lead the listing; the global's own properties follow.
    const size_t first = std::min(standardCount, own.length());

    size_t boundary = first;
    std::vector<std::pair<std::pair<size_t, size_t>, jsid>> entryNames;
    for (size_t i = first; i < own.length(); ++i) {
        if (const Named* named = namedBy(own[i], global)) {
            entryNames.push_back({tablePosition(*named), own[i]});
        } else if (own[i].isInt() || madeWithTheGlobal(own[i])) {
            boundary = i + 1;  // the elements, then the names it was made with
        }
    }
    std::stable_sort(entryNames.begin(), entryNames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto appendOthers = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (!namedBy(own[i], global) && !properties.append(own[i])) return false;
        }
        return true;
    };
    if (!properties.reserve(own.length()) || !properties.append(own.begin(), own.begin() + first) ||
        !appendOthers(first, boundary))
        return false;
    for (const auto& entryName : entryNames) {
        if (!properties.append(entryName.second)) return false;
    }
    return appendOthers(boundary, own.length());
}

bool enumerateLazyGlobal(JSContext* cx, JS::HandleObject global,
                         JS::MutableHandleIdVector properties, bool enumerableOnly) {
    switch (listing) {
        case Listing::NOTHING:
            return true;
        case Listing::STANDARD_CLASSES:
            if (!JS_NewEnumerateStandardClasses(cx, global, properties, enumerableOnly))
                return false;
            standardCount = properties.length();
            return true;
        case Listing::IN_TABLE_ORDER:
            break;
    }
    return installEveryName(cx, global) && listInTableOrder(cx, global, properties, enumerableOnly);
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
// False with `failed` set to what could not be made.
bool installLazily(JSContext* cx, JS::HandleObject global, const Registration* table, size_t count,
                   unsigned scopes, const char*& failed) {
    failed = "lazily installed table";
    if (lazyTable && lazyTable != table) return false;  // one table a process
    // The function and object classes, which installing any entry makes,
    // are made now, as on a global furnished at once, so that they come
    // before the entries' names in a listing.
    JSAutoRealm realm(cx, global);
    if (!JS::GetRealmFunctionPrototype(cx)) {
        failed = "standard classes";
        return false;
    }
    if (!lazyTable) {
        bool noted = false;
        try {
            indexTable(table, count);
            noted = noteNamesAtCreation(cx, global);
        } catch (const std::bad_alloc&) {
        }
        if (!noted) {
            tableNames() = TableNames();
            namesAtCreation().clear();
            return false;
        }
    }
    failed = nullptr;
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
        if (installLazily(cx, global, table, count, scopes, failed)) return true;
        JS_ClearPendingException(cx);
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
