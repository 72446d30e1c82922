#ifndef QD_API_JAVASCRIPT_QDJSSERVERCALL_H
#define QD_API_JAVASCRIPT_QDJSSERVERCALL_H

// How a method of QD_API_Server runs: read the argument object into the
// operation's input record, call the operation once between the blocking
// brackets, and build the result object from the output record, `error`
// first. A method is one row, which starts from MethodRow and says what
// differs from its defaults:
//
//   QDJS_SERVER_ROW(object) {
//       static constexpr Input<In> inputs[] = {
//           requiredString("objectidentifier", &In::objectIdentifier),
//           optionalString("version", &In::version),
//           selector(&In::attributeSelector)};
//       static constexpr Output<Out> outputs[] = {resultObject("object", &Out::object)};
//   };
//
// and its native is serverMethod<QD_API_Operation::object>. The properties
// are read in the order of `inputs`; the first that fails ends the call
// before anything is sent.

#include <jsapi.h>

#include <cstddef>
#include <cstdint>

#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/public/qd_api_operations.h"
#include "api/javascript/qdjsblockingcall.h"
#include "common/utils/verbose.h"

namespace qdjs_server {

// One field of a record, whichever of the value types it holds, untyped: a
// reader fills and a setter reads the one its kind names.
struct FieldPlace {
    QD_API_String* string = nullptr;
    int32_t* integer = nullptr;
    bool* flag = nullptr;
    QD_API_StringArray* strings = nullptr;
    QD_API_Object* object = nullptr;
    QD_API_ObjectArray* objects = nullptr;
    QD_API_Content* content = nullptr;
    QD_API_Error* error = nullptr;
};

// A field of an operation's input or output record, named by its member
// pointer; the rows of the classes that call operations (this one and
// QD_DAP) name the fields they read into and return from with it.
template <typename Record>
struct RecordField {
    QD_API_String Record::*string = nullptr;
    int32_t Record::*integer = nullptr;
    bool Record::*flag = nullptr;
    QD_API_StringArray Record::*strings = nullptr;
    QD_API_Object Record::*object = nullptr;
    QD_API_ObjectArray Record::*objects = nullptr;
    QD_API_Content Record::*content = nullptr;
    QD_API_Error Record::*error = nullptr;

    constexpr RecordField(QD_API_String Record::*field) : string(field) {}
    constexpr RecordField(int32_t Record::*field) : integer(field) {}
    constexpr RecordField(bool Record::*field) : flag(field) {}
    constexpr RecordField(QD_API_StringArray Record::*field) : strings(field) {}
    constexpr RecordField(QD_API_Object Record::*field) : object(field) {}
    constexpr RecordField(QD_API_ObjectArray Record::*field) : objects(field) {}
    constexpr RecordField(QD_API_Content Record::*field) : content(field) {}
    constexpr RecordField(QD_API_Error Record::*field) : error(field) {}

    // The field in one record.
    FieldPlace in(Record& record) const {
        FieldPlace place;
        if (string) place.string = &(record.*string);
        if (integer) place.integer = &(record.*integer);
        if (flag) place.flag = &(record.*flag);
        if (strings) place.strings = &(record.*strings);
        if (object) place.object = &(record.*object);
        if (objects) place.objects = &(record.*objects);
        if (content) place.content = &(record.*content);
        if (error) place.error = &(record.*error);
        return place;
    }
};

enum class InputKind {
    REQUIRED_STRING,  // a string, else "no <shown> in argument"
    STRING,           // a string, else left empty
    INTEGER,          // an integral number in the 32-bit range, else the default
    SELECTOR,         // an Array of strings (sorted, no duplicates) or undefined
    LIST,             // an Array of strings; not an object: empty; another object: QUIET
    REQUIRED_OBJECT,  // a QD_API_Object, else "no <property> in argument"
    OBJECT,           // a QD_API_Object; not an object: empty; null or another object: error
    CONTENT,          // a QD_API_Content, the stream shared; as OBJECT otherwise
    TYPED_OBJECT,     // a QD_API_Object; no object: "no '<property>' ...", null or
                      // another object: "'<property>' must be of type QD_API_Object"
    ERROR,            // a QD_API_Error; not an object: none; null or another object:
                      // "'<property>' must be of type QD_API_Error"
};

// A property's name held in the row rather than pointed to, so that the
// method tables are constant data that a position-independent program need
// not relocate (and so copy) at every start. A longer name does not compile
// where a table is made.
class PropertyName {
  public:
    static constexpr size_t kLongest = 31;

    // Not explicit: the rows give their names as literals.
    constexpr PropertyName(const char* name) {
        for (size_t i = 0; name && name[i] != '\0'; ++i) {
            if (i == kLongest) throw "a property name of a method table is too long";
            text_[i] = name[i];
        }
    }
    // The name; null for none (an empty name).
    constexpr const char* get() const { return text_[0] != '\0' ? text_ : nullptr; }

  private:
    char text_[kLongest + 1] = {};
};

template <typename In>
struct Input {
    PropertyName property;
    InputKind kind;
    RecordField<In> field;
    PropertyName shown = nullptr;  // the property as the error text names it, when not its name
};

template <typename In>
constexpr Input<In> requiredString(const char* property, QD_API_String In::*field,
                                   const char* shown = nullptr) {
    return {property, InputKind::REQUIRED_STRING, field, shown};
}
template <typename In>
constexpr Input<In> optionalString(const char* property, QD_API_String In::*field) {
    return {property, InputKind::STRING, field};
}
template <typename In>
constexpr Input<In> integer(const char* property, int32_t In::*field) {
    return {property, InputKind::INTEGER, field};
}
template <typename In>
constexpr Input<In> selector(QD_API_StringArray In::*field) {
    return {"attributeselector", InputKind::SELECTOR, field};
}
template <typename In>
constexpr Input<In> list(const char* property, QD_API_StringArray In::*field) {
    return {property, InputKind::LIST, field};
}
template <typename In>
constexpr Input<In> requiredObject(const char* property, QD_API_Object In::*field) {
    return {property, InputKind::REQUIRED_OBJECT, field};
}
template <typename In>
constexpr Input<In> optionalObject(const char* property, QD_API_Object In::*field) {
    return {property, InputKind::OBJECT, field};
}
template <typename In>
constexpr Input<In> content(const char* property, QD_API_Content In::*field) {
    return {property, InputKind::CONTENT, field};
}
template <typename In>
constexpr Input<In> typedObject(const char* property, QD_API_Object In::*field) {
    return {property, InputKind::TYPED_OBJECT, field};
}
template <typename In>
constexpr Input<In> optionalError(const char* property, QD_API_Error In::*field) {
    return {property, InputKind::ERROR, field};
}

enum class OutputKind { OBJECT, OBJECTS, CONTENT, INTEGER, FLAG, STRING, STRINGS, ERROR };

template <typename Out>
struct Output {
    PropertyName property;
    OutputKind kind;
    RecordField<Out> field;
};

template <typename Out>
constexpr Output<Out> resultObject(const char* property, QD_API_Object Out::*field) {
    return {property, OutputKind::OBJECT, field};
}
template <typename Out>
constexpr Output<Out> resultObjects(const char* property, QD_API_ObjectArray Out::*field) {
    return {property, OutputKind::OBJECTS, field};
}
template <typename Out>
constexpr Output<Out> resultContent(const char* property, QD_API_Content Out::*field) {
    return {property, OutputKind::CONTENT, field};
}
template <typename Out>
constexpr Output<Out> resultInteger(const char* property, int32_t Out::*field) {
    return {property, OutputKind::INTEGER, field};
}
// A flag becomes the number 1 or 0.
template <typename Out>
constexpr Output<Out> resultFlag(const char* property, bool Out::*field) {
    return {property, OutputKind::FLAG, field};
}
// A string keeps its length, NUL bytes included.
template <typename Out>
constexpr Output<Out> resultString(const char* property, QD_API_String Out::*field) {
    return {property, OutputKind::STRING, field};
}
// A string array becomes a script Array of its strings, in its (sorted) order.
template <typename Out>
constexpr Output<Out> resultStrings(const char* property, QD_API_StringArray Out::*field) {
    return {property, OutputKind::STRINGS, field};
}
template <typename Out>
constexpr Output<Out> resultError(const char* property, QD_API_Error Out::*field) {
    return {property, OutputKind::ERROR, field};
}

// How a method treats its argument.
enum class ArgumentUse {
    REQUIRED,  // no argument object: "argument must be an Object"
    OPTIONAL,  // no argument object: nothing is read, the call goes on
    IGNORED,   // the argument is not looked at
};

// What reading the argument gave.
enum class Outcome {
    READ,    // every property read: call the operation
    FAILED,  // a script error was reported
    QUIET,   // a quiet method returns undefined without sending anything
};

// A plain result object with `error` set; null after a report.
JSObject* newResultObject(JSContext* cx, const QD_API_Error& error);
// Sets one property of a result object to the field at `place`.
bool setResultProperty(JSContext* cx, JS::HandleObject result, const char* property,
                       OutputKind kind, const FieldPlace& place);

// One call of a method: the context, its arguments and its names.
struct MethodCall {
    JSContext* cx;
    const JS::CallArgs& args;
    const char* textName;  // "object", "srcanchors": in error texts
    bool quiet;

    // Reports "QD_API_Server.<textName>(): <text>"; false.
    bool fail(const char* text) const;
    // True when the first argument is an object (not null).
    bool hasArgumentObject() const { return args.length() > 0 && args[0].isObject(); }
    // The argument object; false (and the outcome) when there is none.
    Outcome argumentObject(JS::MutableHandleObject argument) const;
    // Reads one property into target; `shown` names it in the error texts.
    Outcome read(JS::HandleObject argument, const char* property, InputKind kind,
                 const FieldPlace& target, const char* shown = nullptr) const;
    // The result object with `error` set; null after a report (or quietly).
    JSObject* newResult(const QD_API_Error& error) const { return newResultObject(cx, error); }
    // The end of a failed result: a report, or undefined for a quiet method.
    bool resultFailed() const;
};

// The connection of `this`; null after a report.
QD_API* connectionOf(const MethodCall& call);

template <QD_API_Operation op>
struct ServerMethod;

// An operation's records, for families of rows that read and return alike.
template <QD_API_Operation op>
using InOf = typename QD_API_OperationTraits<op>::In;
template <QD_API_Operation op>
using OutOf = typename QD_API_OperationTraits<op>::Out;

// What every row starts from: the operation's records and the defaults a
// row overrides where it differs. The error texts name the method as the
// operation is named (`textName`), the argument object is required, failures
// are reported rather than quiet (see Outcome::QUIET), and nothing is
// returned besides `error`.
template <QD_API_Operation op>
struct MethodRow {
    using In = InOf<op>;
    using Out = OutOf<op>;
    static constexpr const char* textName = QD_API_OperationTraits<op>::name;
    static constexpr bool quiet = false;
    static constexpr ArgumentUse argumentUse = ArgumentUse::REQUIRED;
    static constexpr std::nullptr_t outputs = nullptr;
};

// Open the row of one method: on MethodRow, or on a family of rows that read
// and return alike.
#define QDJS_SERVER_ROW(op) \
    template <>             \
    struct ServerMethod<QD_API_Operation::op> : MethodRow<QD_API_Operation::op>
#define QDJS_SERVER_ROW_OF(family, op) \
    template <>                        \
    struct ServerMethod<QD_API_Operation::op> : family<QD_API_Operation::op>
// The row of a method that reads and returns just as its family does.
#define QDJS_SERVER_MEMBER(family, op) \
    QDJS_SERVER_ROW_OF(family, op) {}

// A property of the argument object; a read that throws counts as absent
// (nothing is left pending). False only when the script is being stopped.
[[nodiscard]] bool readProperty(JSContext* cx, JS::HandleObject argument, const char* property,
                                JS::MutableHandleValue value);

// Calls the operation whose input record in is, on api.
#define QDJS_SERVER_CALL_(name, kind)                                                     \
    inline QD_API_##name##_Out callOperation(QD_API& api, const QD_API_##name##_In& in) { \
        return api.name(in);                                                              \
    }
QD_API_OPERATIONS(QDJS_SERVER_CALL_)
#undef QDJS_SERVER_CALL_

template <typename In, size_t N>
Outcome readInputs(const MethodCall& call, JS::HandleObject argument, In& in,
                   const Input<In> (&inputs)[N]) {
    for (const Input<In>& input : inputs) {
        Outcome outcome = call.read(argument, input.property.get(), input.kind, input.field.in(in),
                                    input.shown.get());
        if (outcome != Outcome::READ) return outcome;
    }
    return Outcome::READ;
}

// A method that reads nothing.
template <typename In>
Outcome readInputs(const MethodCall&, JS::HandleObject, In&, std::nullptr_t) {
    return Outcome::READ;
}

template <typename Out, size_t N>
bool setOutputs(JSContext* cx, JS::HandleObject result, Out& out, const Output<Out> (&outputs)[N]) {
    for (const Output<Out>& output : outputs) {
        if (!setResultProperty(cx, result, output.property.get(), output.kind,
                               output.field.in(out)))
            return false;
    }
    return true;
}

// A method without outputs beyond `error`.
template <typename Out>
bool setOutputs(JSContext*, JS::HandleObject, Out&, std::nullptr_t) {
    return true;
}

// Reads the argument object of a call into in, as the row says.
template <typename Row>
Outcome readArgument(const MethodCall& call, typename Row::In& in) {
    constexpr ArgumentUse use = Row::argumentUse;
    if (use == ArgumentUse::IGNORED) return Outcome::READ;
    JS::RootedObject argument(call.cx);
    if (use == ArgumentUse::OPTIONAL && !call.hasArgumentObject()) return Outcome::READ;
    Outcome outcome = call.argumentObject(&argument);
    if (outcome != Outcome::READ) return outcome;
    return readInputs(call, argument, in, Row::inputs);
}

// The native of every method.
template <QD_API_Operation op>
bool serverMethod(JSContext* cx, unsigned argc, JS::Value* vp) {
    using Row = ServerMethod<op>;
    constexpr const char* native = QD_API_OperationTraits<op>::name;
    JS_MaybeGC(cx);
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const MethodCall call{cx, args, Row::textName, Row::quiet};
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_" << native << "()");
    QD_API* api = connectionOf(call);
    if (!api) return false;

    typename Row::In in;
    const Outcome outcome = readArgument<Row>(call, in);
    if (outcome == Outcome::QUIET) {
        args.rval().setUndefined();
        return true;
    }
    if (outcome == Outcome::FAILED) return false;

    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_" << native << "() going to call api");
    typename Row::Out out;
    {
        QDJS_BlockingCall blocking;
        out = callOperation(*api, in);
    }
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_" << native << "() going to call api done");

    JS::RootedObject result(cx, call.newResult(out.error));
    if (!result) return call.resultFailed();
    QD_TRACE("DEB_JS_QDJSSERVER", "QDJS_Server::server_" << native << "() response created");
    if (!setOutputs(cx, result, out, Row::outputs)) return call.resultFailed();
    args.rval().setObject(*result);
    return true;
}

// The native of `html`: the document's content taken apart (head, body,
// doctype, the BODY tag's attributes).
bool serverHtml(JSContext* cx, unsigned argc, JS::Value* vp);

}  // namespace qdjs_server

#endif
