#ifndef QD_API_JAVASCRIPT_JAVASCRIPTRUNTIME_H
#define QD_API_JAVASCRIPT_JAVASCRIPTRUNTIME_H

// The owners of the script engine: JavaScriptRuntime holds the engine with
// its heap limit, JavaScriptContext installs the process's error reporter,
// branch callback and garbage-collection trace on it.
//
// The engine makes its runtime and its context as one object, so the engine
// context belongs to the runtime wrapper: the runtime pointer and the
// context pointer are the same engine object, and the context wrapper must
// still be destroyed first.

#include <cstdint>

#include "api/javascript/engine/jsengine.h"

class JavaScriptRuntime {
  public:
    explicit JavaScriptRuntime(uint32_t maxBytes);
    ~JavaScriptRuntime();

    JavaScriptRuntime(const JavaScriptRuntime&) = delete;
    JavaScriptRuntime& operator=(const JavaScriptRuntime&) = delete;

    JSContext* rt() const { return rt_; }

  private:
    JSContext* rt_;
};

class JavaScriptContext {
  public:
    using ErrorReporter = jse::ErrorReporter;
    // Called on backward branches by the old engine. This engine has no such
    // hook: the callback is kept and can be swapped, but the engine never
    // calls it (it collects garbage by itself).
    using BranchCallback = bool (*)(JSContext* cx, JSScript* script);

    // The stack chunk size has no meaning for this engine; it is traced.
    JavaScriptContext(JSContext* runtime, long stackChunkSize);
    virtual ~JavaScriptContext();

    JavaScriptContext(const JavaScriptContext&) = delete;
    JavaScriptContext& operator=(const JavaScriptContext&) = delete;

    JSContext* cx() const { return cx_; }

    ErrorReporter setErrorHandler(ErrorReporter er);
    ErrorReporter resetErrorHandler();
    BranchCallback setBranchCallback(BranchCallback cb);
    BranchCallback resetBranchCallback();

    // Prints "* error in file <file> line <n>: <message>" through the
    // program's message output; compile errors add the source line and a
    // caret under the offending token.
    static void errorReporter(JSContext* cx, const char* message, const jse::ErrorReport* report);
    // Counts branches process-wide and lets the collector run every 4096th.
    static bool branch_callback(JSContext* cx, JSScript* script);
    static bool gc_callback(JSContext* cx, int status);

    // The text the reporter prints after the program name and ": ".
    static std::string reportText(JSContext* cx, const char* message,
                                  const jse::ErrorReport* report);

    // What a report says: the message (for compile errors with the source
    // line and a caret under the offending token), and the file and line,
    // those of the running script where the report has none.
    struct ReportDescription {
        std::string text;
        std::string filename;
        unsigned lineno = 0;
    };
    static ReportDescription describeReport(JSContext* cx, const char* message,
                                            const jse::ErrorReport* report);

    enum { GC_BEGIN = 0, GC_END = 1 };

  private:
    JSContext* cx_;
    ErrorReporter er_ = nullptr;
    BranchCallback cb_ = nullptr;
    BranchCallback installedBranchCallback_ = nullptr;
};

#endif
