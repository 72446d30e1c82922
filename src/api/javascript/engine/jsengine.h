#ifndef QD_API_JAVASCRIPT_ENGINE_JSENGINE_H
#define QD_API_JAVASCRIPT_ENGINE_JSENGINE_H

// The engine layer: the one place that talks to SpiderMonkey's embedding
// interface about contexts, realms, execution and error reporting. The script
// classes and shell functions are written against this layer and the
// neighbouring headers of this folder.
//
// The engine keeps the old model of an error reporter: every compile error,
// every uncaught exception and every error a native function reports that
// no script catches goes through one reporter function per context, as a
// message and a report with the file, the line and, for compile errors, the
// source line and the offset of the offending token.

#include <jsapi.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace jse {

struct ErrorReport {
    std::string filename;  // empty when unknown
    unsigned lineno = 0;   // 0 when unknown
    bool hasSourceLine = false;
    std::string sourceLine;  // Latin-1 bytes of the offending line
    size_t tokenOffset = 0;  // characters of sourceLine before the token
    bool warning = false;
};

using ErrorReporter = void (*)(JSContext* cx, const char* message, const ErrorReport* report);
using GCObserver = void (*)(JSContext* cx, bool begins);

// Starts the engine once per process; later calls only report the first
// result. Contexts can only be made after it succeeded.
[[nodiscard]] bool initEngine();

// The engine's runtime and context are one object: a context with a heap
// limit in bytes, the self-hosted code loaded and a native stack limit that
// turns runaway recursion into an error. Null when the engine refuses.
// The engine allows one live context per thread: null while one lives.
JSContext* newContext(uint32_t maxHeapBytes);
void destroyContext(JSContext* cx);

// Told before script text is compiled (a script, a stored method's body,
// the text of an eval or of a Function): once text that may catch an
// exception (it holds "catch" or "finally") is compiled, every function runs
// in the baseline interpreter from its first call, so that what a function
// lets go of after catching an out of memory is freed (jsengine.cpp says
// why). Precompiled code, whose text is not at hand, counts as such text.
void beforeCompiling(JSContext* cx, const char* bytes, size_t length);
void beforeCompiling(JSContext* cx, JS::HandleString text);
void beforeCompilingUnread(JSContext* cx);

// Installs the context's reporter and returns the previous one (null: errors
// go to standard error as plain lines).
ErrorReporter setErrorReporter(JSContext* cx, ErrorReporter reporter);
ErrorReporter errorReporter(JSContext* cx);
void setGCObserver(JSContext* cx, GCObserver observer);

// Reports a printf-style message the way the old engine did and returns
// false; a native function returns that result. The report becomes the
// pending exception, an Error whose message is the text, so the script may
// catch it; when nothing catches it, the outermost run prints the report,
// with the file and line of the script that made the call, through the
// context's reporter. An error reported while an earlier report is still
// pending follows it: both are printed when nothing catches them. Other
// pending exceptions are dropped, except the engine's out of memory: a call
// that failed for want of memory (a conversion of an argument, say) fails
// with it, as the cause, instead of with the message.
[[nodiscard]] bool reportError(JSContext* cx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Whether the pending exception is a value that script code threw (a
// `toString` that threw while a native converted its argument, say): not a
// report of reportError's, nor the engine's out of memory. A native that
// failed on it passes it on as it is, so that the script (or the report of
// its uncaught exception) sees what was thrown.
bool thrownValuePending(JSContext* cx);

// Reports the pending exception (if any) through the reporter and clears it.
// For callers that run script code outside executeScript/callFunction, and
// for a compile error that no script is there to catch. A report that names
// no file gets the fallback file, and then, without a line, the fallback
// line: the place where the caller knows the failure began.
void reportPendingException(JSContext* cx, const char* fallbackFile = nullptr,
                            unsigned fallbackLine = 0);

// Turns the pending exception (a compile error) into a reported error as
// reportError makes it, so that a report made next follows it.
void keepPendingAsReport(JSContext* cx);

// For a native that goes on after a failed script call and fails later:
// takes the pending exception into `kept` and clears it. The first failure
// is kept as it was thrown; a later one becomes a report that follows the
// reports of those kept before, so that setting `kept` as the pending
// exception at the end passes every failure on, the first one first.
void keepFailure(JSContext* cx, JS::MutableHandleValue kept);

// File and line of the innermost running script frame; false when no script
// is running.
bool scriptedCaller(JSContext* cx, std::string& filename, unsigned& lineno);

// Creates a global object of the class (null: the plain class "global").
// The first global object made on a context becomes the context's global:
// the context enters its realm and stays there until it is destroyed (or
// releaseContextGlobal). Given `sameCompartmentAs`, the new global shares
// that object's compartment, so that each may refer to the other's objects
// directly (as its prototype, say); otherwise it gets a compartment of its
// own.
JSObject* newGlobalObject(JSContext* cx, const JSClass* clasp,
                          JS::HandleObject sameCompartmentAs = nullptr);
// The same with the realm's principals (may be null) and options given.
JSObject* newGlobalObject(JSContext* cx, const JSClass* clasp, JSPrincipals* principals,
                          const JS::RealmOptions& options);
// Leaves the realm of the context's global and forgets it, so that the
// context is as fresh as before its first global object: for a host that
// runs each piece of work in a global of its own.
void releaseContextGlobal(JSContext* cx);
[[nodiscard]] bool initStandardClasses(JSContext* cx, JS::HandleObject global);
// The resolve hook of the standard classes (JS_ResolveStandardClass) for the
// program's globals: the stop thread is started before the WebAssembly
// object is made (jsstop.h needStopThread).
[[nodiscard]] bool resolveStandardClass(JSContext* cx, JS::HandleObject global, JS::HandleId id,
                                        bool* resolved);
JSObject* contextGlobal(JSContext* cx);

// Runs a compiled script on the context's global. An exception that leaves
// the outermost script run is reported through the reporter; inner runs (a
// script run from a native function) pass it on to their caller.
[[nodiscard]] bool executeScript(JSContext* cx, JS::HandleScript script,
                                 JS::MutableHandleValue result);
[[nodiscard]] bool callFunction(JSContext* cx, JS::HandleObject thisObj, JS::HandleValue function,
                                const JS::HandleValueArray& args, JS::MutableHandleValue result);

void collectGarbage(JSContext* cx);
void maybeCollectGarbage(JSContext* cx);

// A full heap is collected before an allocation fails. After one failed all
// the same, allocations at the limit fail at once, without collecting again
// (for GIVE_UP_SECONDS, or until the script reaches its next loop turn or
// function call), so that the code unwinding the failure ends soon.
const uint32_t GIVE_UP_SECONDS = 1;

// The principals of the realm the context is in (null outside every realm
// and for the script's own realms): what code running now may see.
JSPrincipals* currentPrincipals(JSContext* cx);

// Whether the value is the engine's out-of-memory exception, thrown since
// the last outOfMemoryIsOver.
bool isOutOfMemory(JSContext* cx, JS::HandleValue value);

// Whether an allocation failed in the engine's own code with no script
// frame the running code may see (none of a promise job's own, say, as the
// frames below a job are hidden while it runs), and nothing has taken the
// failure on since (forgetUnseenOutOfMemory). The engine drops such a
// failure where it has no room left to turn it into a rejection.
bool unseenOutOfMemory(JSContext* cx);
// The failure became something a script or the host will see: a job, a
// rejection, a failed call's result.
void forgetUnseenOutOfMemory(JSContext* cx);

// Fails the run with the engine's out-of-memory exception, for a failure
// the engine dropped, as a failed callFunction does: reported at once on
// the outermost run (naming the place where the failure began), else left
// pending for the caller. Returns false.
[[nodiscard]] bool failForWantOfMemory(JSContext* cx);

// The failure for want of memory in progress of the running work, if any,
// and the full collections it allows before an allocation fails (see
// jsengine.cpp). The host keeps a copy only, across a piece of work.
struct OutOfMemoryFailure {
    bool ongoing = false;
    // A failure asked for the script's next safe point (rearmDue); there
    // the next failing allocation may collect first (rearmed), and after
    // one that did not end the failure, from nextRearm on.
    bool rearmDue = false;
    bool rearmed = false;
    unsigned futileCollections = 0;  // rearmed ones in a row that did not end it
    std::chrono::steady_clock::time_point nextRearm;
    // A failure in the engine's own code, with no script frame in sight,
    // that nothing has taken on yet (see unseenOutOfMemory).
    bool unseen = false;
    // Where the failure began: the first place of it a script could see.
    std::string file;
    unsigned line = 0;               // 0: no place
    JSPrincipals* viewer = nullptr;  // compared only, never used
};

// For the host, around a piece of work that may fail for want of memory (a
// stored method's call): the caller's failures when it began.
struct OutOfMemoryMark {
    uint64_t failuresWhenOver = 0;
    bool callerFailed = false;  // since the caller's last outOfMemoryIsOver
    OutOfMemoryFailure inProgress;
};
OutOfMemoryMark outOfMemoryMark(JSContext* cx);

// For the host: a piece of work begins whose failures are its own. None is
// in progress (a full heap is collected before an allocation fails), and
// its first failure gets a place of its own.
void outOfMemoryBegins(JSContext* cx);

// For the host: the piece of work has ended, and its failures are over.
// The caller's own, from before it began, are as they were: its
// out-of-memory values still count as such (isOutOfMemory), its failure in
// progress goes on, with its place. What the work left is garbage: the
// caller's next allocation at the limit collects the full heap first.
void outOfMemoryIsOver(JSContext* cx, const OutOfMemoryMark& caller);

// For the host, when a piece of work that ran in a global of its own (a
// stored method's call) has ended, back in the caller's realm: a capture
// of the whole stack (a promise notes where it was made) leaves the engine
// a saved frame for each frame it passed, the caller's included, kept for
// the next capture while those frames run. Those the work made belong to
// its realm and keep its global, and all it reaches, alive: a capture in
// the caller's realm replaces them with the caller's own.
void forgetFramesSavedByWork(JSContext* cx);

}  // namespace jse

#endif
