#ifndef QD_API_JAVASCRIPT_JAVASCRIPTINTERPRETER_H
#define QD_API_JAVASCRIPT_JAVASCRIPTINTERPRETER_H

// Document-class methods written in JavaScript.
//
// The document-class layer runs a stored method body through the
// interpreter registered for its language (SSP_Function_External). Two
// interpreters can stand there, both under the language "JavaScript":
//
//   SSP_JavaScriptInterpreter_QDJS  runs the method on the context of the
//                                   running qdjs script, in a global object of
//                                   its own (context "qdjs");
//   SSP_JavaScriptInterpreter       runs each method in a fresh global object
//                                   on a runtime of its own or a given one
//                                   (context "core").
//
// A method body is text stored on the server, written by whoever may store
// a class there. By default it runs confined: behind the engine's boundary
// (jsconfine.h: a compartment of its own, whose code meets the objects of
// every other compartment only behind wrappers that refuse all access), its
// global object does not inherit from the caller's (its prototype is its own
// Object.prototype) and holds only what cannot reach the local machine or
// open a connection
// (QDJS_Registry::CONFINED_METHOD, and CONFINED_HOST_METHOD under the core
// interpreter): the standard classes, the value classes of the client API
// and the document-class API, the output and time functions, and the server
// object it is handed. A name it lacks fails the method as
// any other script error does. Trusted (QD_TRUST_STORED_METHODS), the qdjs
// interpreter gives it everything a qdjs script has, its prototype the
// caller's global; the core interpreter every script class but the
// program's own, inheriting from no caller.
//
// Both hand the work to SSP_DC_JavaScriptInterpreter::execute_, which
// compiles the body, runs its top-level statements (the engine binds the
// body's functions only by running it), calls the entry function with a
// QD_DC_API_Server object and the argument object, copies the results back
// and turns failures into reasons of module 20010:
//
//   1  the body does not compile        (quote, file and line of the report)
//   3  running the body or calling the entry function failed (likewise)
//   4  the core interpreter has no runtime (none given, or the engine
//      refused one: it allows one context per thread)
//   5  no global object could be made for the method
//   6  the entry function returned something other than undefined or a
//      QD_API_Error (quote: the entry function's name)
//
// The jobs a method queues (promise reactions, the rest of an async
// function) run in its call, after the entry function and before the results
// are copied back; the caller's jobs wait outside the call, and those a
// failed method leaves are dropped. An async entry function's result is the
// value its promise settles to; a rejection, one that no handler took, or a
// promise that nothing settles is reason 3.
//
// A body is always compiled as source: the engine's precompiled form is
// taken only from a local file, never from the server.
//
// Typed values become script values, and script values typed values, as the
// document-class script classes convert them (qdjsdcvalues.h): the argument
// object is parameters2jsobject of the argument list. Only the way back into
// a method's argument list is the interpreter's own: prepareOutArgs converts
// each property to the type its entry holds.

#include <jsapi.h>

#include "api/cplusplus/public/qd_api_error.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/javascriptobject.h"
#include "api/javascript/javascriptruntime.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/value.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// What a stored method's global object may reach (see the top of this file).
enum class MethodTrust { CONFINED, TRUSTED };

// The setting that trusts stored methods: TRUSTED when QD_TRUST_STORED_METHODS
// is "1" or "true", else CONFINED.
MethodTrust methodTrustFromEnvironment();

// The interpreters' common frame: what execute_ asks of the interpreter that
// calls it.
class SSP_JavaScriptInterpreterBase : public SSP_Interpreter {
  public:
    // The global object a method body runs in: `clasp` null for the plain
    // class "global", `caller` the global of the script that calls the
    // method (may be null): the new global lives in its compartment and, if
    // the interpreter trusts methods, inherits from it.
    virtual JavaScriptObjectPtr newScriptObject(JSContext* cx, const JSClass* clasp,
                                                JS::HandleObject caller) = 0;
};

// The interpreter of the qdjs program, over the program's engine context
// (not owned). Trusted, the method's global carries everything a qdjs
// script has.
class SSP_JavaScriptInterpreter_QDJS : public SSP_JavaScriptInterpreterBase {
  public:
    explicit SSP_JavaScriptInterpreter_QDJS(JSContext* cx,
                                            MethodTrust trust = MethodTrust::CONFINED)
        : cx_(cx), trust_(trust) {}

    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override;
    // "JavaScript", version "1.3", context "qdjs".
    SSP_LanguageProps languageProps() override;
    JavaScriptObjectPtr newScriptObject(JSContext* cx, const JSClass* clasp,
                                        JS::HandleObject caller) override;

  private:
    JSContext* cx_;
    MethodTrust trust_;
};

// The interpreter for a host without a running script: every execution gets
// a fresh global object of the plain class without the qdjs program's output
// and shell functions, environment object, OptionParser and Socket; trusted,
// it has every other script class. The engine allows one context per thread,
// so a runtime of its own can be made only where no other one lives.
class SSP_JavaScriptInterpreter : public SSP_JavaScriptInterpreterBase {
  public:
    // Uses the given runtime, which stays the caller's.
    explicit SSP_JavaScriptInterpreter(JavaScriptRuntime* runtime,
                                       MethodTrust trust = MethodTrust::CONFINED);
    // Makes (and owns) a runtime with this heap limit in bytes.
    explicit SSP_JavaScriptInterpreter(uint32_t maxBytes,
                                       MethodTrust trust = MethodTrust::CONFINED);
    ~SSP_JavaScriptInterpreter() override;

    SSP_JavaScriptInterpreter(const SSP_JavaScriptInterpreter&) = delete;
    SSP_JavaScriptInterpreter& operator=(const SSP_JavaScriptInterpreter&) = delete;

    // The engine runtime, or null when there is none.
    JSContext* runtime() const;

    // 20010/4 without a runtime; otherwise what execute_ gives.
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override;
    // "JavaScript", version "1.3", context "core".
    SSP_LanguageProps languageProps() override;
    JavaScriptObjectPtr newScriptObject(JSContext* cx, const JSClass* clasp,
                                        JS::HandleObject caller) override;

    // The error reporter installed on a context while a method runs on it:
    // keeps the text, file and line of the last report for the reasons.
    static void errorReporter(JSContext* cx, const char* message, const jse::ErrorReport* report);

  private:
    JavaScriptRuntime* runtime_;
    bool ownsRuntime_;
    MethodTrust trust_;
};

class SSP_DC_JavaScriptInterpreter {
  public:
    // Runs one method body on the context (see the top of this file); the
    // context's global object and error reporter are as before afterwards.
    static ErrorPrivate execute_(SSP_JavaScriptInterpreterBase& interpreter, JSContext* cx,
                                 const SSP_Interpreter_execute_In& in);

    // Writes each property of the argument object back into the entry of its
    // name, converted to the type the entry holds: a string by String(), an
    // integer rounded (halves upwards; NaN or a number outside the 32-bit
    // range is refused), a float by Number(), a boolean by Boolean(), a
    // string array from the elements of an object read as an array (sorted,
    // without duplicates, elements without a string form left out); an
    // object type only from an object of its own script class that holds a
    // value. Anything else leaves the entry as it was. A conversion that
    // fails (refused, or a conversion of the script throws) is reported
    // through the context's error reporter and leaves its entry; the result
    // is then false, with nothing pending. A nil list is a fatal assertion.
    static bool prepareOutArgs(JSContext* cx, const SSP_ParametersPtr& params,
                               JS::HandleObject argumentObject);
};

#endif
