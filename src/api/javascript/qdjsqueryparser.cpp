#include "api/javascript/qdjsqueryparser.h"

#include <string>

#include "api/cplusplus/private/error_private.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsconversions.h"
#include "api/javascript/qdjserror.h"
#include "common/utils/verbose.h"

namespace {

const char CATEGORY[] = "DEB_JS_QUERYPARSER";
const char USAGE[] = "QD_API_QueryParser({maps:Object maps, vars:Object vars, subst:Object subst})";

// The three queries a parser keeps: the names of their methods and the
// kinds of their passes.
struct QueryMethods {
    const char* add;
    const char* object;
    const char* search;
    int storeKind;
    int searchKind;
};

const QueryMethods queries[] = {
    {"addkeyquery", "keyqueryobject", "keyquerysearch", QD_PrivateQueryComputer::KEY_STORE,
     QD_PrivateQueryComputer::KEY_SEARCH},
    {"addftquery", "ftqueryobject", "ftquerysearch", QD_PrivateQueryComputer::FULLTEXT_STORE,
     QD_PrivateQueryComputer::FULLTEXT_SEARCH},
    {"addobjquery", "objqueryobject", "objquerysearch", QD_PrivateQueryComputer::OBJECT_STORE,
     QD_PrivateQueryComputer::OBJECT_SEARCH},
};

enum Query { KEY = 0, FULLTEXT = 1, OBJECT = 2 };

const RString& storedQuery(const QD_PrivateQueryComputer& computer, int query) {
    switch (query) {
        case KEY:
            return computer.keyQuery();
        case FULLTEXT:
            return computer.fullTextQuery();
        default:
            return computer.objectQuery();
    }
}

bool returnText(JSContext* cx, const JS::CallArgs& args, const RString& text) {
    JSString* str = jse::newString(cx, text.c_str(), size_t(text.length()));
    if (!str) return false;
    args.rval().setString(str);
    return true;
}

bool noArguments(JSContext* cx, const JS::CallArgs& args, const char* method) {
    if (args.length() == 0) return true;
    return jse::reportError(cx, "QD_API_QueryParser::%s() must not have parameters", method);
}

// The reason of a failed store: the parse code; the offending map's name
// where there is one.
QD_API_Error storeError(int code, const RString& name) {
    ErrorPrivate error;
    if (code == QD_PrivateQueryComputer::OK) return QD_API_Error::fromPrivate_(error);
    UniversalErrorEntry reason;
    reason.setSource(QDJS_QueryParser::ERROR_SOURCE).setCode(code).setQuote(name);
    reason.setType(UniversalErrorEntry::ERROR);
    error.add(reason);
    return QD_API_Error::fromPrivate_(error);
}

template <int query>
bool addQuery(JSContext* cx, const JS::CallArgs& args, QD_PrivateQueryComputer& computer) {
    const QueryMethods& names = queries[query];
    const char* method = names.add;
    if (args.length() != 1)
        return jse::reportError(cx,
                                "QD_API_QueryParser::%s() wrong number of arguments: %s(String "
                                "keyquery)",
                                method, method);
    if (!args[0].isString())
        return jse::reportError(
            cx, "QD_API_QueryParser::%s() wrong type of argument #1: %s(String keyquery)", method,
            method);
    std::string bytes;
    if (!jse::stringBytes(cx, args[0].toString(), bytes)) return false;
    JS::RootedObject result(cx, jse::newPlainObject(cx));
    if (!result) return false;

    RString templ(bytes.data(), static_cast<int>(bytes.size()));
    const int code = computer.compute(templ, names.storeKind);
    QD_TRACE(CATEGORY, "QD_API_QueryParser::" << method << "(): code " << code);
    if (!jse::setObjectProperty(cx, result, "error",
                                QDJS_Error::wrap(cx, storeError(code, computer.offendingName()))))
        return false;
    args.rval().setObject(*result);
    return true;
}

template <int query>
bool queryObject(JSContext* cx, const JS::CallArgs& args, QD_PrivateQueryComputer& computer) {
    if (!noArguments(cx, args, queries[query].object)) return false;
    return returnText(cx, args, storedQuery(computer, query));
}

// Undefined when the stored text does not translate; a variable's value
// that would change the query is a script error.
template <int query>
bool searchQuery(JSContext* cx, const JS::CallArgs& args, QD_PrivateQueryComputer& computer) {
    const char* method = queries[query].search;
    if (!noArguments(cx, args, method)) return false;
    RString text;
    const int code = computer.compute(text, queries[query].searchKind);
    QD_TRACE(CATEGORY, "QD_API_QueryParser::" << method << "(): code " << code);
    if (code == QD_PrivateQueryComputer::VALUE_REFUSED)
        return jse::reportError(
            cx,
            "QD_API_QueryParser::%s() the value of variable %s holds query operators or "
            "parentheses",
            method, computer.offendingName().c_str());
    args.rval().setUndefined();
    if (code != QD_PrivateQueryComputer::OK) return true;
    return returnText(cx, args, text);
}

// One of the constructor's tables: an object other than null.
bool readTable(JSContext* cx, JS::HandleObject argument, const char* name,
               RString2RStringMap& table) {
    JS::RootedValue value(cx);
    if (!jse::getProperty(cx, argument, name, &value) || !value.isObject())
        return jse::reportError(cx, "QD_API_QueryParser.constructor(): missing argument \"%s\": %s",
                                name, USAGE);
    JS::RootedObject object(cx, &value.toObject());
    if (!jsobject2stringmap(cx, object, table)) return false;
    QD_TRACE(CATEGORY, "QD_API_QueryParser::constructor(): " << name << " done:");
    for (int i = 0; i < table.count(); ++i)
        QD_TRACE(CATEGORY, "   " << table[i].key << ": " << table[i].value << "@");
    return true;
}

}  // namespace

const JSFunctionSpec QDJS_QueryParser::methods[] = {
    JS_FN("addkeyquery", method<&addQuery<KEY>>, 1, 0),
    JS_FN("addftquery", method<&addQuery<FULLTEXT>>, 1, 0),
    JS_FN("addobjquery", method<&addQuery<OBJECT>>, 1, 0),
    JS_FN("keyqueryobject", method<&queryObject<KEY>>, 0, 0),
    JS_FN("ftqueryobject", method<&queryObject<FULLTEXT>>, 0, 0),
    JS_FN("objqueryobject", method<&queryObject<OBJECT>>, 0, 0),
    JS_FN("keyquerysearch", method<&searchQuery<KEY>>, 0, 0),
    JS_FN("ftquerysearch", method<&searchQuery<FULLTEXT>>, 0, 0),
    JS_FN("objquerysearch", method<&searchQuery<OBJECT>>, 0, 0),
    JS_FS_END,
};

std::unique_ptr<QD_PrivateQueryComputer> QDJS_QueryParser::construct(JSContext* cx,
                                                                     const JS::CallArgs& args) {
    QD_TRACE(CATEGORY, "QD_API_QueryParser::constructor()");
    if (args.length() != 1 || !args[0].isObject()) {
        (void)jse::reportError(cx, "QD_API_QueryParser.constructor(): missing parameter object: %s",
                               USAGE);
        return nullptr;
    }
    JS::RootedObject argument(cx, &args[0].toObject());
    RString2RStringMap maps, vars, substs;
    if (!readTable(cx, argument, "maps", maps) || !readTable(cx, argument, "vars", vars) ||
        !readTable(cx, argument, "subst", substs))
        return nullptr;
    auto computer = std::make_unique<QD_PrivateQueryComputer>(maps, vars, substs);
    QD_TRACE(CATEGORY, "QD_API_QueryParser::constructor(): constructing done");
    return computer;
}
