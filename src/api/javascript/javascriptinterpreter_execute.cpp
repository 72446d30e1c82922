// Running one document-class method body on an engine context.

#include <jsapi.h>

#include <string>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsjobs.h"
#include "api/javascript/javascriptinterpreter.h"
#include "api/javascript/qdjsdcserver.h"
#include "api/javascript/qdjsdcvalues.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsutils.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "api/ssp/cplusplus/qd_dc_api_parameters.h"
#include "common/errorhandler/universalerror.h"
#include "common/multimime/qdmulticontent.h"
#include "common/utils/qdassert.h"
#include "common/utils/sortedmap.h"
#include "common/utils/verbose.h"

namespace {

enum { kModule = 20010 };

enum Reason {
    NOT_COMPILED = 1,
    CALL_FAILED = 3,
    NO_GLOBAL = 5,
    WRONG_RESULT = 6,
};

// What the engine reported during one execution: the last report's text,
// and the last file name and line that were given.
struct JavaScriptErrorInfo : public RefCountedMTSafe {
    RString reportText;
    RString reportFile;
    int32_t reportLine = 1;
};
typedef SmartPtr<JavaScriptErrorInfo> JavaScriptErrorInfoPtr;

// The record of the execution running on each context. One error reporter
// serves every context, so it finds its record here; an execution nested in
// another on the same context puts the outer record back when it ends.
typedef SortedMap<JSContext*, JavaScriptErrorInfoPtr> ContextMap;

ContextMap& contextMap() {
    static ContextMap* map = new ContextMap;  // never freed: reporters may run at exit
    return *map;
}

// Files the record for the context while it lives, keeping an outer one
// aside, and installs the capturing error reporter; both are undone however
// the execution ends.
class ExecutionRecord {
  public:
    explicit ExecutionRecord(JSContext* cx) : cx_(cx), info_(new JavaScriptErrorInfo) {
        int index = 0;
        if (contextMap().find(cx, index)) {
            outer_ = contextMap()[index].value;
            contextMap().remove(cx);
        }
        contextMap().insert(cx, info_);
        previousReporter_ = jse::setErrorReporter(cx, SSP_JavaScriptInterpreter::errorReporter);
    }
    ~ExecutionRecord() {
        jse::setErrorReporter(cx_, previousReporter_);
        contextMap().remove(cx_);
        if (outer_.ok()) contextMap().insert(cx_, outer_);
    }
    ExecutionRecord(const ExecutionRecord&) = delete;
    ExecutionRecord& operator=(const ExecutionRecord&) = delete;

    const JavaScriptErrorInfo& info() const { return *info_; }

  private:
    JSContext* cx_;
    JavaScriptErrorInfoPtr info_;
    JavaScriptErrorInfoPtr outer_;
    jse::ErrorReporter previousReporter_ = nullptr;
};

ErrorPrivate reason(int code, const RString& quote = RString(), const RString& file = RString(),
                    int32_t line = 0) {
    UniversalErrorEntry entry;
    entry.setSource(kModule).setCode(code).setQuote(quote).setFile(file).setLine(line);
    ErrorPrivate error;
    error.add(entry);
    return error;
}

// A reason that carries what the engine reported.
ErrorPrivate reportedReason(int code, const JavaScriptErrorInfo& info) {
    return reason(code, info.reportText, info.reportFile, info.reportLine);
}

// The server object a method is handed: the document-class layer over the
// call's own engine, routing operations to the classes' methods. The object
// owns the layer; the layer keeps a reference on the engine, so that a
// server object the script keeps beyond the call never reaches a freed one.
JSObject* newMethodServer(JSContext* cx, DC_API_Private* privateApi) {
    auto* api = new QD_DC_API();
    api->setPriv(privateApi, true);
    api->setRawMode(false);
    return QDJS_DCServer::newObjectFromLayer(cx, api, true);
}

// A body compiled once for the call context that keeps its text: each run
// instantiates it in its own global.
struct CompiledJavaScriptBody : SSP_CompiledBody {
    jse::CompiledText text;
};

// The body's script in the current (the method's) global: instantiated from
// what an earlier run in the call context compiled, or compiled now and kept
// for the next run. Method text is always source, never a precompiled script.
JSScript* bodyScript(JSContext* cx, const SSP_Interpreter_execute_In& in) {
    const SSP_KeptBodyPtr& kept = in.kept;
    auto* compiled =
        kept.ok() ? dynamic_cast<CompiledJavaScriptBody*>(kept->compiled.get()) : nullptr;
    if (compiled) return compiled->text.instantiate(cx);
    SmartPtr<CompiledJavaScriptBody> made = new CompiledJavaScriptBody;
    if (!QDJS_Utils::compileText(cx, in.text, in.definition->function().c_str(), 1, made->text))
        return nullptr;
    if (kept.ok()) kept->compiled = made.get();
    return made->text.instantiate(cx);
}

// Compiles the body into the method's global (or instantiates what was
// compiled before), runs its top-level statements (which bind its
// functions) and calls the entry function. Failures leave their reports in
// the execution's record through the reporter.
ErrorPrivate runBody(JSContext* cx, JS::HandleObject global, const SSP_Interpreter_execute_In& in,
                     const ExecutionRecord& record) {
    const RString& entryName = in.definition->function();
    JS::RootedScript script(cx, bodyScript(cx, in));
    if (!script) {
        jse::reportPendingException(cx);
        QD_TRACE("DEB_DC_JSINT", "SSP_DC_JavaScriptInterpreter::execute_(): loading method "
                                     << entryName.c_str() << " failed");
        return reportedReason(NOT_COMPILED, record.info());
    }

    JS::RootedValue ignored(cx);
    if (!jse::executeScript(cx, script, &ignored)) {
        jse::reportPendingException(cx);
        return reportedReason(CALL_FAILED, record.info());
    }

    // A call without a list runs with an empty one.
    SSP_ParametersPtr arguments = in.arguments.ok() ? in.arguments : new SSP_Parameters;
    JS::RootedObject server(cx, newMethodServer(cx, in.context));
    JS::RootedObject argumentObject(
        cx, server ? qdjs::parameters2jsobject(cx, QD_DC_API_Parameters(arguments)) : nullptr);
    JS::RootedValue entry(cx);
    if (!argumentObject || !JS_GetProperty(cx, global, entryName.c_str(), &entry)) {
        jse::reportPendingException(cx);
        return reportedReason(CALL_FAILED, record.info());
    }

    JS::RootedValueArray<2> callArgs(cx);
    callArgs[0].setObject(*server);
    callArgs[1].setObject(*argumentObject);
    JS::RootedValue returned(cx);
    // The jobs the method queued run before its out values are taken; an
    // async entry function's result is what its promise settles to.
    if (!jse::callFunction(cx, global, entry, callArgs, &returned) ||
        !jse::runJobsToSettle(cx, &returned)) {
        jse::reportPendingException(cx);
        return reportedReason(CALL_FAILED, record.info());
    }

    ErrorPrivate result;
    if (const QD_API_Error* error = QDJS_Error::unwrap(returned)) {
        QD_TRACE("DEB_DC_API_JS",
                 "SSP_DC_JavaScriptInterpreter::execute_() the JS function returned an "
                 "QD_API_Error");
        result = error->impl_();
    } else if (!returned.isUndefined()) {
        result = reason(WRONG_RESULT, entryName);
    }
    // What the reporter hears now changes the record, not the result.
    (void)SSP_DC_JavaScriptInterpreter::prepareOutArgs(cx, arguments, argumentObject);
    return result;
}

}  // namespace

ErrorPrivate SSP_DC_JavaScriptInterpreter::execute_(SSP_JavaScriptInterpreterBase& interpreter,
                                                    JSContext* cx,
                                                    const SSP_Interpreter_execute_In& in) {
    QD_TRACE("DEB_DC_JSINT", "SSP_DC_JavaScriptInterpreter::execute_()");
    QD_ASSERT(in.definition.ok() && in.context != nullptr,
              "SSP_DC_JavaScriptInterpreter::execute_(): no definition or no call context");
    ExecutionRecord record(cx);
    // The method's failures for want of memory are its own; the caller's
    // go on after it as they were.
    const jse::OutOfMemoryMark callerFailures = jse::outOfMemoryMark(cx);
    jse::outOfMemoryBegins(cx);
    const int partFilesBefore = ContentImpl_TmpFile::live();
    // The caller's jobs wait outside the method, and the method's own stay in it.
    jse::JobQueueScope jobs(cx);

    // A trusted method's global lives in the compartment of the global of
    // the script that called it (none outside every realm, as on a fresh
    // context), is made of that global's class and inherits from it. A
    // confined one lives behind the engine's boundary in a compartment of
    // its own, in that global's zone, and is furnished on demand (see
    // newScriptObject). The script is the innermost one running: the native
    // it called may belong to another global.
    const bool contextHadGlobal = jse::contextGlobal(cx) != nullptr;
    JS::RootedObject callerGlobal(cx, JS::CurrentGlobalOrNull(cx));
    if (callerGlobal) {
        if (JSObject* scripted = JS::GetScriptedCallerGlobal(cx)) callerGlobal = scripted;
    }
    JavaScriptObjectPtr methodGlobal = interpreter.newScriptObject(
        cx, callerGlobal ? JS::GetClass(callerGlobal) : nullptr, callerGlobal);
    ErrorPrivate result;
    if (!methodGlobal.ok() || !methodGlobal->obj()) {
        JS_ClearPendingException(cx);
        result = reason(NO_GLOBAL);
    } else {
        JS::RootedObject global(cx, methodGlobal->obj());
        JSAutoRealm realm(cx, global);
        result = runBody(cx, global, in, record);
    }
    // The first global made on a fresh context became the context's own:
    // the context is left as fresh as it came.
    if (!contextHadGlobal) jse::releaseContextGlobal(cx);
    // Nothing the engine keeps for the caller's frames holds the method's
    // global: what the call left is garbage.
    jse::forgetFramesSavedByWork(cx);
    // The parts of a multipart body the method split hold a descriptor and
    // their bytes on disk each, which only their collection gives back: a
    // call that made some collects what it left, so that the caller has its
    // descriptors and disk back as it has its heap.
    if (ContentImpl_TmpFile::live() > partFilesBefore) {
        methodGlobal = JavaScriptObjectPtr();
        jse::collectGarbage(cx);
    }
    // A method that ran out of memory has failed, and what it held is
    // garbage now, collected before the caller's next allocation fails.
    jse::outOfMemoryIsOver(cx, callerFailures);
    return result;
}

void SSP_JavaScriptInterpreter::errorReporter(JSContext* cx, const char* message,
                                              const jse::ErrorReport* report) {
    JavaScriptContext::ReportDescription d = JavaScriptContext::describeReport(cx, message, report);
    int index = 0;
    if (!contextMap().find(cx, index))
        QD_FAIL("SSP_JavaScriptInterpreter::errorReporter() context not in contextmap");
    JavaScriptErrorInfo& info = *contextMap()[index].value;
    info.reportText = RString(d.text.data(), static_cast<int>(d.text.size()));
    QD_TRACE("DEB_JS", "Error message is: " << info.reportText.c_str());
    if (!d.filename.empty()) {
        info.reportFile = RString(d.filename.data(), static_cast<int>(d.filename.size()));
        QD_TRACE("DEB_JS", "Error file is: " << info.reportFile.c_str());
    }
    if (d.lineno != 0) {
        info.reportLine = static_cast<int32_t>(d.lineno);
        QD_TRACE("DEB_JS", "Error line is: " << info.reportLine);
    }
}
