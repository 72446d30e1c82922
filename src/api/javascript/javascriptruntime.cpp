/*
 * Creates and destroys the script engine and hooks error printing, a branch callback and
 * garbage-collection traces onto it. An error travels from errorReporter through reportText to
 * describeReport, which gathers message, file and line, and comes back as one string to print.
 * JavaScriptContext only borrows the engine that JavaScriptRuntime owns, and its destructor still
 * calls into it, so it has to go first.
 */
#include "api/javascript/javascriptruntime.h"

#include <string>

#include "common/errorhandler/programerror.h"
#include "common/utils/verbose.h"

namespace {

// Every context of the process counts into the same branch counter.
int32_t branchCount = 0;

// Turns the engine's begin/end flag into the status codes of gc_callback, whose result is dropped.
void gcObserver(JSContext* cx, bool begins) {
    JavaScriptContext::gc_callback(
        cx, begins ? JavaScriptContext::GC_BEGIN : JavaScriptContext::GC_END);
}

}  // namespace

JavaScriptRuntime::JavaScriptRuntime(uint32_t maxBytes) : rt_(jse::newContext(maxBytes)) {
    QD_TRACE("DEB_JS", "JavaScriptRuntime::JavaScriptRuntime(): rt_ = " << tracePointer(rt_));
}

JavaScriptRuntime::~JavaScriptRuntime() {
    QD_TRACE("DEB_JS", "JavaScriptRuntime::~JavaScriptRuntime(): rt_ = " << tracePointer(rt_));
    jse::destroyContext(rt_);
}

JavaScriptContext::JavaScriptContext(JSContext* runtime, long stackChunkSize) : cx_(runtime) {
    QD_TRACE("DEB_JS", "JavaScriptContext::JavaScriptContext(): cx_ = "
                           << tracePointer(cx_) << ", stack chunk size " << stackChunkSize
                           << " (not used by this engine)");
    // Without an engine nothing is installed, and the saved reporter and callbacks stay null.
    if (!cx_) return;
    er_ = jse::setErrorReporter(cx_, errorReporter);
    cb_ = setBranchCallback(branch_callback);
    jse::setGCObserver(cx_, gcObserver);
}

JavaScriptContext::~JavaScriptContext() {
    QD_TRACE("DEB_JS", "JavaScriptContext::~JavaScriptContext(): cx_ = " << tracePointer(cx_));
    if (cx_) jse::setGCObserver(cx_, nullptr);
}

// Installs er and returns the reporter it displaced. That one is also kept in er_ for
// resetErrorHandler; a further call overwrites it, so just one step can be undone.
JavaScriptContext::ErrorReporter JavaScriptContext::setErrorHandler(ErrorReporter er) {
    QD_TRACE("DEB_JS", "JavaScriptContext::setErrorHandler(): er = "
                           << tracePointer(reinterpret_cast<void*>(er)));
    er_ = jse::setErrorReporter(cx_, er);
    return er_;
}

// Puts the reporter saved in er_ back and returns the one that was in force. er_ itself does not
// change, so a second call installs the same reporter again.
JavaScriptContext::ErrorReporter JavaScriptContext::resetErrorHandler() {
    QD_TRACE("DEB_JS", "JavaScriptContext::resetErrorHandler(): er_ = "
                           << tracePointer(reinterpret_cast<void*>(er_)));
    return jse::setErrorReporter(cx_, er_);
}

JavaScriptContext::BranchCallback JavaScriptContext::setBranchCallback(BranchCallback cb) {
    QD_TRACE("DEB_JS", "JavaScriptContext::setBranchCallback(): cb = "
                           << tracePointer(reinterpret_cast<void*>(cb)));
    // The old callback has to be saved before it is overwritten. On the constructor's call none is
    // installed yet, so cb_ becomes null.
    cb_ = installedBranchCallback_;
    installedBranchCallback_ = cb;
    return cb_;
}

JavaScriptContext::BranchCallback JavaScriptContext::resetBranchCallback() {
    QD_TRACE("DEB_JS", "JavaScriptContext::resetBranchCallback(): cb_ = "
                           << tracePointer(reinterpret_cast<void*>(cb_)));
    // Held in a local because the next line overwrites the member whose old value is returned.
    BranchCallback current = installedBranchCallback_;
    installedBranchCallback_ = cb_;
    return current;
}

std::string JavaScriptContext::reportText(JSContext* cx, const char* message,
                                          const jse::ErrorReport* report) {
    ReportDescription d = describeReport(cx, message, report);
    // A place the engine does not know is left out rather than shown as an
    // empty file or line 0 (a rejection made by a native a job ran, say).
    if (d.filename.empty() && d.lineno == 0) return "* error: " + d.text;
    std::string place = "* error in file " + d.filename;
    if (d.lineno != 0) place += " line " + std::to_string(d.lineno);
    return place + ": " + d.text;
}

// Both pointers may be null: a null message gives an empty text, and a null report leaves file and
// line to be taken from the running script.
JavaScriptContext::ReportDescription JavaScriptContext::describeReport(
    JSContext* cx, const char* message, const jse::ErrorReport* report) {
    std::string text = message ? message : "";
    std::string filename;
    unsigned lineno = 0;
    if (report) {
        // The message grows to three lines: the message with a colon, the source line, and dots
        // ending in a caret.
        if (report->hasSourceLine) {
            text += ":\n";
            text += report->sourceLine;
            text += "\n";
            // One dot for every column before the token; tabs stop every 8 columns.
            size_t column = 0;
            // The second bound stops the loop when the token offset lies past the end of the
            // source line.
            for (size_t i = 0; i < report->tokenOffset && i < report->sourceLine.size(); ++i) {
                // For "ab", a tab and then the token, the letters give two dots and the tab 8 - 2
                // = 6, so the caret stands at column 8, below the token.
                size_t width = report->sourceLine[i] == '\t' ? 8 - column % 8 : 1;
                text.append(width, '.');
                column += width;
            }
            text += "^";
        }
        filename = report->filename;
        lineno = report->lineno;
    }
    // File and line are filled in separately, so whatever the report did supply is kept.
    if (filename.empty() || lineno == 0) {
        std::string callerFile;
        unsigned callerLine = 0;
        if (cx && jse::scriptedCaller(cx, callerFile, callerLine)) {
            if (filename.empty()) filename = callerFile;
            if (lineno == 0) lineno = callerLine;
        }
    }
    return ReportDescription{text, filename, lineno};
}

void JavaScriptContext::errorReporter(JSContext* cx, const char* message,
                                      const jse::ErrorReport* report) {
    printMessage(reportText(cx, message, report).c_str());
}

bool JavaScriptContext::branch_callback(JSContext* cx, JSScript*) {
    ++branchCount;
    // The mask keeps the low twelve bits, which are all zero at counts 4096, 8192 and so on; every
    // other call returns here.
    if ((branchCount & 0xfff) != 0) return true;
    QD_TRACE("DEB_JS_GC", "JavaScriptContext::branch_callback() going to enter GC");
    jse::maybeCollectGarbage(cx);
    QD_TRACE("DEB_JS_GC", "JavaScriptContext::branch_callback() going to enter GC done");
    return true;
}

bool JavaScriptContext::gc_callback(JSContext*, int status) {
    if (status == GC_BEGIN)
        QD_TRACE("DEB_JS_GC", "JavaScriptContext::gc_callback() entering GC");
    else if (status == GC_END)
        QD_TRACE("DEB_JS_GC", "JavaScriptContext::gc_callback() leaving GC");
    return true;
}
