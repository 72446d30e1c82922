#include "api/javascript/qdjsdap.h"

#include <string>
#include <vector>

#include "api/cplusplus/qddap/qddapapi.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsobjectarray.h"
#include "api/javascript/qdjsserver.h"
#include "api/javascript/qdjsservercall.h"
#include "api/javascript/qdjsvalues.h"
#include "common/utils/verbose.h"

namespace {

// -- argument errors ------------------------------------------------------------

// The kinds of argument error; their texts follow "QDDAP.<method>(): ".
enum class Refusal {
    NO_ARGUMENT_OBJECT = 1,  // "missing parameter object: <usage>"
    BAD_PROPERTY = 2,        // "missing or wrongly typed argument "<name>": <usage>"
    NO_RESULT = 3,           // "could not create response object"
    ARGUMENT_COUNT = 4,      // "wrong number of arguments: <usage>"
};

bool refuse(JSContext* cx, const char* method, const char* usage, Refusal refusal,
            const char* property = nullptr) {
    std::string text = std::string("QDDAP.") + method + ": ";
    switch (refusal) {
        case Refusal::NO_ARGUMENT_OBJECT:
            text += std::string("missing parameter object: ") + usage;
            break;
        case Refusal::BAD_PROPERTY:
            text += std::string("missing or wrongly typed argument \"") + property + "\": " + usage;
            break;
        case Refusal::NO_RESULT:
            text += "could not create response object";
            break;
        case Refusal::ARGUMENT_COUNT:
            text += std::string("wrong number of arguments: ") + usage;
            break;
    }
    JS_ClearPendingException(cx);  // ours replaces whatever a conversion threw
    return jse::reportError(cx, "%s", text.c_str());
}

constexpr const char CONSTRUCTOR_NAME[] = "QD_DAP.contructor()";
constexpr const char CONSTRUCTOR_USAGE[] = "QD_DAP(QD_API_Server api)";

// -- the method rows --------------------------------------------------------------

enum class ArgKind {
    STRING,            // required; any defined value, converted as String() does
    STRINGS,           // required Array; every element converted as String() does
    OPTIONAL_STRINGS,  // as STRINGS when present, else empty
    OBJECT,            // required QD_API_Object
    OPTIONAL_OBJECT,   // a QD_API_Object when present, else empty
    OPTIONAL_INTEGER,  // a whole number in the 32-bit range when present, else 0
    UID_OR_GID,        // exactly one of uid and gid, as STRING
};

template <typename In>
struct Arg {
    qdjs_server::PropertyName name;  // held in the row: the tables need no relocation
    ArgKind kind;
    qdjs_server::RecordField<In> field;  // UID_OR_GID: the uid
    QD_API_String In::*gid = nullptr;
};

template <typename In>
constexpr Arg<In> text(const char* name, QD_API_String In::*field) {
    return {name, ArgKind::STRING, field};
}
template <typename In>
constexpr Arg<In> texts(const char* name, QD_API_StringArray In::*field) {
    return {name, ArgKind::STRINGS, field};
}
template <typename In>
constexpr Arg<In> selector(QD_API_StringArray In::*field) {
    return {"attributeselector", ArgKind::OPTIONAL_STRINGS, field};
}
template <typename In>
constexpr Arg<In> attributes(const char* name, QD_API_Object In::*field) {
    return {name, ArgKind::OBJECT, field};
}
template <typename In>
constexpr Arg<In> userData(QD_API_Object In::*field) {
    return {"user_data", ArgKind::OPTIONAL_OBJECT, field};
}
template <typename In>
constexpr Arg<In> mode(int32_t In::*field) {
    return {"mode", ArgKind::OPTIONAL_INTEGER, field};
}
template <typename In>
constexpr Arg<In> uidOrGid(QD_API_String In::*uid, QD_API_String In::*gid) {
    return {"uid", ArgKind::UID_OR_GID, uid, gid};
}

// The results are the server's outputs: an object, objects, a string or
// strings of the output record.
using qdjs_server::Output;
using qdjs_server::resultObject;
using qdjs_server::resultObjects;
using qdjs_server::resultString;
using qdjs_server::resultStrings;

// What every row declares first: its records, its names in the error
// texts, and the call of its operation.
#define QDJS_DAP_ROW_HEAD(op, usageText)               \
    using In = QD_DAP_##op##_In;                       \
    using Out = QD_DAP_##op##_Out;                     \
    static constexpr const char* errorName = #op "()"; \
    static constexpr const char* usage = usageText;    \
    static Out call(QD_DAP& dap, const In& in) {       \
        return dap.op(in);                             \
    }

// A row whose result is user_data alone.
#define QDJS_DAP_USER_DATA_ROW(op, usageText, ...)                                             \
    struct op##Row {                                                                           \
        QDJS_DAP_ROW_HEAD(op, usageText)                                                       \
        static constexpr Arg<In> args[] = {__VA_ARGS__, userData(&In::user_data)};             \
        static constexpr Output<Out> results[] = {resultObject("user_data", &Out::user_data)}; \
    }

struct bindRow {
    QDJS_DAP_ROW_HEAD(bind, "bind({uid:string, password:string, [user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {text("uid", &In::uid), text("password", &In::password),
                                       userData(&In::user_data)};
    static constexpr Output<Out> results[] = {resultObject("user_data", &Out::user_data)};
};

struct searchRow {
    QDJS_DAP_ROW_HEAD(search,
                      "search({searchstring:string [,attributeselector:string[]] "
                      "[,user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {text("searchstring", &In::searchstring),
                                       selector(&In::attributeselector), userData(&In::user_data)};
    static constexpr Output<Out> results[] = {resultObjects("users", &Out::users),
                                              resultObjects("groups", &Out::groups),
                                              resultObject("user_data", &Out::user_data)};
};

// getUsers and getGroups read the same arguments; their usage texts leave
// out the search string they require.
template <typename In>
struct ListingArgs {
    static constexpr Arg<In> args[] = {selector(&In::attributeselector),
                                       text("searchstring", &In::searchstring),
                                       userData(&In::user_data)};
};

struct getUsersRow : ListingArgs<QD_DAP_getUsers_In> {
    QDJS_DAP_ROW_HEAD(getUsers,
                      "getUsers({[attributeselector:string[]] [,user_data:QD_API_Object]})")
    static constexpr Output<Out> results[] = {resultObjects("users", &Out::users),
                                              resultObject("user_data", &Out::user_data)};
};

struct getGroupsRow : ListingArgs<QD_DAP_getGroups_In> {
    QDJS_DAP_ROW_HEAD(getGroups,
                      "getGroups({[attributeselector:string[]] [,user_data:QD_API_Object]})")
    static constexpr Output<Out> results[] = {resultObjects("groups", &Out::groups),
                                              resultObject("user_data", &Out::user_data)};
};

struct navigateRow {
    QDJS_DAP_ROW_HEAD(navigate, "navigate({gid:string, [user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {text("gid", &In::gid), userData(&In::user_data)};
    static constexpr Output<Out> results[] = {
        resultString("gid", &Out::gid), resultStrings("uids", &Out::uids),
        resultStrings("gids", &Out::gids), resultObject("user_data", &Out::user_data)};
};

struct getUserRow {
    QDJS_DAP_ROW_HEAD(
        getUser, "getUser({uid:string [,attributeselector:string[]] [,user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {text("uid", &In::uid), selector(&In::attributeselector),
                                       userData(&In::user_data)};
    static constexpr Output<Out> results[] = {resultObject("user", &Out::user),
                                              resultObject("user_data", &Out::user_data)};
};

struct getGroupRow {
    QDJS_DAP_ROW_HEAD(
        getGroup, "getGroup({gid:string [,attributeselector:string[]] [,user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {text("gid", &In::gid), selector(&In::attributeselector),
                                       userData(&In::user_data)};
    static constexpr Output<Out> results[] = {resultObject("group", &Out::group),
                                              resultObject("user_data", &Out::user_data)};
};

QDJS_DAP_USER_DATA_ROW(userInGroups,
                       "userInGroups({uid:string, gids:string[], [user_data:QD_API_Object]})",
                       text("uid", &In::uid), texts("gids", &In::gids));

struct getParentGroupsRow {
    QDJS_DAP_ROW_HEAD(
        getParentGroups,
        "getParentGroups({uid|gid:string, [mode:integer], [user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {uidOrGid(&In::uid, &In::gid), mode(&In::mode),
                                       userData(&In::user_data)};
    static constexpr Output<Out> results[] = {resultStrings("gids", &Out::gids),
                                              resultObject("user_data", &Out::user_data)};
};

QDJS_DAP_USER_DATA_ROW(addUser,
                       "addUser({uid:string, parentgid:string, userattributes:QD_API_Object, "
                       "[user_data:QD_API_Object]})",
                       text("uid", &In::uid), text("parentgid", &In::parentgid),
                       attributes("userattributes", &In::userattributes));
QDJS_DAP_USER_DATA_ROW(addGroup,
                       "addGroup({gid:string, parentgid:string, groupattributes:QD_API_Object, "
                       "[user_data:QD_API_Object]})",
                       text("gid", &In::gid), text("parentgid", &In::parentgid),
                       attributes("groupattributes", &In::groupattributes));
// The usage texts of the change methods leave out the commands they require.
QDJS_DAP_USER_DATA_ROW(changeUser, "changeUser({uid:string, [user_data:QD_API_Object]})",
                       text("uid", &In::uid), texts("changecommands", &In::changecommands));
QDJS_DAP_USER_DATA_ROW(changeGroup, "changeGroup({gid:string, [user_data:QD_API_Object]})",
                       text("gid", &In::gid), texts("changecommands", &In::changecommands));
QDJS_DAP_USER_DATA_ROW(deleteUser, "deleteUser({uid:string, [user_data:QD_API_Object]})",
                       text("uid", &In::uid));
QDJS_DAP_USER_DATA_ROW(deleteGroup, "deleteGroup({gid:string, [user_data:QD_API_Object]})",
                       text("gid", &In::gid));
QDJS_DAP_USER_DATA_ROW(addUserToGroup,
                       "addUserToGroup({uid:string, parentgid:string, [user_data:QD_API_Object]})",
                       text("uid", &In::uid), text("parentgid", &In::parentgid));
QDJS_DAP_USER_DATA_ROW(addGroupToGroup,
                       "addGroupToGroup({gid:string, parentgid:string, [user_data:QD_API_Object]})",
                       text("gid", &In::gid), text("parentgid", &In::parentgid));
QDJS_DAP_USER_DATA_ROW(
    removeUserFromGroup,
    "removeUserFromGroup({uid:string, parentgid:string, [user_data:QD_API_Object]})",
    text("uid", &In::uid), text("parentgid", &In::parentgid));
QDJS_DAP_USER_DATA_ROW(
    removeGroupFromGroup,
    "removeGroupFromGroup({gid:string, parentgid:string, [user_data:QD_API_Object]})",
    text("gid", &In::gid), text("parentgid", &In::parentgid));

// stat returns user_data last, although the record holds it first.
struct statRow {
    QDJS_DAP_ROW_HEAD(stat, "stat({[user_data:QD_API_Object]})")
    static constexpr Arg<In> args[] = {userData(&In::user_data)};
    static constexpr Output<Out> results[] = {
        resultString("dbtype", &Out::dbtype),
        resultStrings("usersearchablefields", &Out::usersearchablefields),
        resultStrings("groupsearchablefields", &Out::groupsearchablefields),
        resultString("uservisualization", &Out::uservisualization),
        resultString("groupvisualization", &Out::groupvisualization),
        resultObject("user_data", &Out::user_data)};
};

#undef QDJS_DAP_USER_DATA_ROW
#undef QDJS_DAP_ROW_HEAD

// -- reading the argument ---------------------------------------------------------

// The String() form of a defined value; false when there is none (what a
// conversion threw is dropped).
bool textOf(JSContext* cx, JS::HandleValue value, QD_API_String& out) {
    std::string bytes;
    if (value.isUndefined()) return false;
    if (!jse::valueToBytes(cx, value, bytes)) {
        JS_ClearPendingException(cx);
        return false;
    }
    out = qdjs::apiString(bytes);
    return true;
}

bool textsOf(JSContext* cx, JS::HandleValue value, QD_API_StringArray& out) {
    if (!value.isObject() || !jse::isArray(cx, value)) return false;
    JS::RootedObject array(cx, &value.toObject());
    std::vector<std::string> elements;
    if (!qdjs::arrayTexts(cx, array, qdjs::ANY_ELEMENT, elements)) return false;
    out = qdjs::stringSet(elements, false);
    return true;
}

bool objectOf(JS::HandleValue value, QD_API_Object& out) {
    const QD_API_Object* mine = QDJS_Object::unwrap(value);
    if (mine) out = *mine;
    return mine != nullptr;
}

enum class Read { OK, REFUSED, STOPPED };

template <typename In>
Read readArg(JSContext* cx, JS::HandleObject argument, const Arg<In>& arg, In& in) {
    JS::RootedValue value(cx);
    if (!qdjs_server::readProperty(cx, argument, arg.name.get(), &value)) return Read::STOPPED;
    const bool present = !value.isUndefined();
    bool ok = true;
    switch (arg.kind) {
        case ArgKind::STRING:
            ok = textOf(cx, value, in.*arg.field.string);
            break;
        case ArgKind::STRINGS:
            ok = textsOf(cx, value, in.*arg.field.strings);
            break;
        case ArgKind::OPTIONAL_STRINGS:
            ok = !present || textsOf(cx, value, in.*arg.field.strings);
            break;
        case ArgKind::OBJECT:
            ok = objectOf(value, in.*arg.field.object);
            break;
        case ArgKind::OPTIONAL_OBJECT:
            ok = !present || objectOf(value, in.*arg.field.object);
            break;
        case ArgKind::OPTIONAL_INTEGER:
            if (present && jse::isInteger(value)) in.*arg.field.integer = jse::integerOf(value);
            ok = !present || jse::isInteger(value);
            break;
        case ArgKind::UID_OR_GID: {
            JS::RootedValue gid(cx);
            if (!qdjs_server::readProperty(cx, argument, "gid", &gid)) return Read::STOPPED;
            QD_API_String uidText, gidText;
            const bool hasUid = textOf(cx, value, uidText);
            const bool hasGid = textOf(cx, gid, gidText);
            ok = hasUid != hasGid;
            if (hasUid) in.*arg.field.string = uidText;
            if (hasGid) in.*arg.gid = gidText;
            break;
        }
    }
    return ok ? Read::OK : Read::REFUSED;
}

// -- building the result ------------------------------------------------------------

template <typename Out, size_t N>
JSObject* newResult(JSContext* cx, Out& out, const Output<Out> (&results)[N]) {
    JS::RootedObject result(cx, qdjs_server::newResultObject(cx, out.error));
    if (!result || !qdjs_server::setOutputs(cx, result, out, results)) return nullptr;
    return result;
}

// The native of every method: `this` is checked by the class first.
template <typename Row>
bool dapMethod(JSContext* cx, const JS::CallArgs& args, QD_DAP& dap) {
    if (args.length() != 1 || !args[0].isObject())
        return refuse(cx, Row::errorName, Row::usage, Refusal::NO_ARGUMENT_OBJECT);
    JS::RootedObject argument(cx, &args[0].toObject());
    typename Row::In in;
    for (const auto& arg : Row::args) {
        const Read read = readArg(cx, argument, arg, in);
        if (read == Read::STOPPED) return false;
        if (read == Read::REFUSED)
            return refuse(cx, Row::errorName, Row::usage, Refusal::BAD_PROPERTY, arg.name.get());
    }
    typename Row::Out out = Row::call(dap, in);
    JSObject* result = newResult(cx, out, Row::results);
    if (!result) return refuse(cx, Row::errorName, Row::usage, Refusal::NO_RESULT);
    args.rval().setObject(*result);
    return true;
}

}  // namespace

#define QDJS_DAP_METHOD(op) JS_FN(#op, method<&dapMethod<op##Row>>, 1, 0)

const JSFunctionSpec QDJS_DAP::methods[] = {QDJS_DAP_METHOD(bind),
                                            QDJS_DAP_METHOD(search),
                                            QDJS_DAP_METHOD(getUsers),
                                            QDJS_DAP_METHOD(getGroups),
                                            QDJS_DAP_METHOD(navigate),
                                            QDJS_DAP_METHOD(getUser),
                                            QDJS_DAP_METHOD(getGroup),
                                            QDJS_DAP_METHOD(userInGroups),
                                            QDJS_DAP_METHOD(getParentGroups),
                                            QDJS_DAP_METHOD(addUser),
                                            QDJS_DAP_METHOD(addGroup),
                                            QDJS_DAP_METHOD(changeUser),
                                            QDJS_DAP_METHOD(changeGroup),
                                            QDJS_DAP_METHOD(deleteUser),
                                            QDJS_DAP_METHOD(deleteGroup),
                                            QDJS_DAP_METHOD(addUserToGroup),
                                            QDJS_DAP_METHOD(addGroupToGroup),
                                            QDJS_DAP_METHOD(removeUserFromGroup),
                                            QDJS_DAP_METHOD(removeGroupFromGroup),
                                            QDJS_DAP_METHOD(stat),
                                            JS_FS_END};

#undef QDJS_DAP_METHOD

std::unique_ptr<QD_DAP> QDJS_DAP::construct(JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE("DEB_JSDAP", "QD_DAP::constructor()");
    if (args.length() != 1) {
        (void)refuse(cx, CONSTRUCTOR_NAME, CONSTRUCTOR_USAGE, Refusal::ARGUMENT_COUNT);
        return nullptr;
    }
    QD_APIHolderPtr holder = QDJS_Server::holderOf(args[0]);
    if (!holder.get()) {
        (void)refuse(cx, CONSTRUCTOR_NAME, CONSTRUCTOR_USAGE, Refusal::BAD_PROPERTY, "api");
        return nullptr;
    }
    if (!args.isConstructing()) QD_TRACE("DEB_JSDAP", "QD_DAP::constructor() but as a function");
    return std::make_unique<QD_DAP_API>(holder);
}

JSObject* QDJS_DAP::newDapObject(JSContext* cx, std::unique_ptr<QD_DAP> client) {
    QD_TRACE("DEB_JSDAP",
             "QD_DAP::NewObject() creating connection:" << static_cast<const void*>(client.get()));
    return newObject(cx, std::move(client));
}
