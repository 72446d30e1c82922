#ifndef QD_API_JAVASCRIPT_QDJSSERVERCALL_H
#define QD_API_JAVASCRIPT_QDJSSERVERCALL_H

// How a method of QD_API_Server runs: read the argument object into the
// operation's input record, call the operation once between the blocking
// brackets, and build the result object from the output record, `error`
// first. A method is one row:
//
//   template <>
//   struct ServerMethod<QD_API_Operation::object> {
//       using In = QD_API_object_In;
//       using Out = QD_API_object_Out;
//       static constexpr const char* textName = "object";  // in error texts
//       static constexpr bool quiet = false;               // see Outcome::QUIET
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

enum class InputKind {
    REQUIRED_STRING,  // a string, else "no <property> in argument"
    STRING,           // a string, else left empty
    INTEGER,          // an integral number in the 32-bit range, else the default
    SELECTOR,         // an Array of strings (sorted, no duplicates) or undefined
    LIST,             // an Array of strings; not an object: empty; another object: QUIET
    REQUIRED_OBJECT,  // a QD_API_Object, else "no <property> in argument"
    OBJECT,           // a QD_API_Object; not an object: empty; null or another object: error
    CONTENT,          // a QD_API_Content, the stream shared; as OBJECT otherwise
};

template <typename In>
struct Input {
    const char* property;
    InputKind kind;
    QD_API_String In::*string;
    int32_t In::*integer;
    QD_API_StringArray In::*strings;
    QD_API_Object In::*object;
    QD_API_Content In::*content;
};

template <typename In>
constexpr Input<In> requiredString(const char* property, QD_API_String In::*field) {
    return {property, InputKind::REQUIRED_STRING, field, nullptr, nullptr, nullptr, nullptr};
}
template <typename In>
constexpr Input<In> optionalString(const char* property, QD_API_String In::*field) {
    return {property, InputKind::STRING, field, nullptr, nullptr, nullptr, nullptr};
}
template <typename In>
constexpr Input<In> integer(const char* property, int32_t In::*field) {
    return {property, InputKind::INTEGER, nullptr, field, nullptr, nullptr, nullptr};
}
template <typename In>
constexpr Input<In> selector(QD_API_StringArray In::*field) {
    return {"attributeselector", InputKind::SELECTOR, nullptr, nullptr, field, nullptr, nullptr};
}
template <typename In>
constexpr Input<In> list(const char* property, QD_API_StringArray In::*field) {
    return {property, InputKind::LIST, nullptr, nullptr, field, nullptr, nullptr};
}
template <typename In>
constexpr Input<In> requiredObject(const char* property, QD_API_Object In::*field) {
    return {property, InputKind::REQUIRED_OBJECT, nullptr, nullptr, nullptr, field, nullptr};
}
template <typename In>
constexpr Input<In> optionalObject(const char* property, QD_API_Object In::*field) {
    return {property, InputKind::OBJECT, nullptr, nullptr, nullptr, field, nullptr};
}
template <typename In>
constexpr Input<In> content(const char* property, QD_API_Content In::*field) {
    return {property, InputKind::CONTENT, nullptr, nullptr, nullptr, nullptr, field};
}

enum class OutputKind { OBJECT, OBJECTS, CONTENT, INTEGER, FLAG };

template <typename Out>
struct Output {
    const char* property;
    OutputKind kind;
    QD_API_Object Out::*object;
    QD_API_ObjectArray Out::*objects;
    QD_API_Content Out::*content;
    int32_t Out::*integer;
    bool Out::*flag;
};

template <typename Out>
constexpr Output<Out> resultObject(const char* property, QD_API_Object Out::*field) {
    return {property, OutputKind::OBJECT, field, nullptr, nullptr, nullptr, nullptr};
}
template <typename Out>
constexpr Output<Out> resultObjects(const char* property, QD_API_ObjectArray Out::*field) {
    return {property, OutputKind::OBJECTS, nullptr, field, nullptr, nullptr, nullptr};
}
template <typename Out>
constexpr Output<Out> resultContent(const char* property, QD_API_Content Out::*field) {
    return {property, OutputKind::CONTENT, nullptr, nullptr, field, nullptr, nullptr};
}
template <typename Out>
constexpr Output<Out> resultInteger(const char* property, int32_t Out::*field) {
    return {property, OutputKind::INTEGER, nullptr, nullptr, nullptr, field, nullptr};
}
// A flag becomes the number 1 or 0.
template <typename Out>
constexpr Output<Out> resultFlag(const char* property, bool Out::*field) {
    return {property, OutputKind::FLAG, nullptr, nullptr, nullptr, nullptr, field};
}

// What reading the argument gave.
enum class Outcome {
    READ,    // every property read: call the operation
    FAILED,  // a script error was reported
    QUIET,   // a quiet method returns undefined without sending anything
};

// The values one property can become, untyped: the readers below fill the
// one the kind names.
struct InputTarget {
    QD_API_String* string = nullptr;
    int32_t* integer = nullptr;
    QD_API_StringArray* strings = nullptr;
    QD_API_Object* object = nullptr;
    QD_API_Content* content = nullptr;
};

// One call of a method: the context, its arguments and its names.
struct MethodCall {
    JSContext* cx;
    const JS::CallArgs& args;
    const char* textName;  // "object", "srcanchors": in error texts
    bool quiet;

    // Reports "QD_API_Server.<textName>(): <text>"; false.
    bool fail(const char* text) const;
    // The argument object; false (and the outcome) when there is none.
    Outcome argumentObject(JS::MutableHandleObject argument) const;
    // Reads one property into target.
    Outcome read(JS::HandleObject argument, const char* property, InputKind kind,
                 const InputTarget& target) const;
    // The result object with `error` set; null after a report (or quietly).
    JSObject* newResult(const QD_API_Error& error) const;
    // Sets one output property of the result.
    bool set(JS::HandleObject result, const char* property, OutputKind kind,
             const QD_API_Object* object, const QD_API_ObjectArray* objects,
             const QD_API_Content* content, int32_t integer) const;
    // The end of a failed result: a report, or undefined for a quiet method.
    bool resultFailed() const;
};

// The connection of `this`; null after a report.
QD_API* connectionOf(const MethodCall& call);

template <QD_API_Operation op>
struct ServerMethod;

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
        InputTarget target;
        if (input.string) target.string = &(in.*input.string);
        if (input.integer) target.integer = &(in.*input.integer);
        if (input.strings) target.strings = &(in.*input.strings);
        if (input.object) target.object = &(in.*input.object);
        if (input.content) target.content = &(in.*input.content);
        Outcome outcome = call.read(argument, input.property, input.kind, target);
        if (outcome != Outcome::READ) return outcome;
    }
    return Outcome::READ;
}

template <typename Out, size_t N>
bool setOutputs(const MethodCall& call, JS::HandleObject result, const Out& out,
                const Output<Out> (&outputs)[N]) {
    for (const Output<Out>& output : outputs) {
        const QD_API_Object* object = output.object ? &(out.*output.object) : nullptr;
        const QD_API_ObjectArray* objects = output.objects ? &(out.*output.objects) : nullptr;
        const QD_API_Content* content = output.content ? &(out.*output.content) : nullptr;
        int32_t number = output.integer ? out.*output.integer : 0;
        if (output.flag) number = out.*output.flag ? 1 : 0;
        if (!call.set(result, output.property, output.kind, object, objects, content, number))
            return false;
    }
    return true;
}

// A method without outputs beyond `error`.
template <typename Out>
bool setOutputs(const MethodCall&, JS::HandleObject, const Out&, std::nullptr_t) {
    return true;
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

    JS::RootedObject argument(cx);
    typename Row::In in;
    Outcome outcome = call.argumentObject(&argument);
    if (outcome == Outcome::READ) outcome = readInputs(call, argument, in, Row::inputs);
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
    if (!setOutputs(call, result, out, Row::outputs)) return call.resultFailed();
    args.rval().setObject(*result);
    return true;
}

}  // namespace qdjs_server

#endif
