#include "api/javascript/engine/jsengine.h"

#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/MemoryCallbacks.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/Warnings.h>
#include <js/friend/ErrorMessages.h>
#include <jsfriendapi.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "api/javascript/engine/jsconfine.h"
#include "api/javascript/engine/jsjobs.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/engine/jsvalues.h"

// GCC names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_JSE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QD_JSE_ADDRESS_SANITIZER)
// In sanitizer builds: a script that ends the process from inside the engine
// (exit()) leaves the engine's heap to the operating system, which is no
// leak of ours.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libmozjs-102.so\n";
}
#endif

#define QD_JSE_STRINGIFY_(x) #x
#define QD_JSE_STRINGIFY(x) QD_JSE_STRINGIFY_(x)

namespace jse {

namespace {

// The allocations that failed for want of memory (the engine's "out of
// memory"). A failure and those that follow while the heap is still full of
// its data (each frame of a deep stack failing in turn as it unwinds) are
// one: its place is that of the first of them a script could see, the
// innermost script frame the failing code could see. It is over when a
// collection leaves the heap at most half full, or when the host says so
// (outOfMemoryBegins, outOfMemoryIsOver); the next failure is a new one,
// with a place of its own.
struct OutOfMemory : OutOfMemoryFailure {
    uint64_t failures = 0;          // since the context began
    uint64_t failuresWhenOver = 0;  // at the last outOfMemoryIsOver
    std::chrono::steady_clock::time_point lastCollectionStart;
    std::chrono::steady_clock::time_point lastCollectionEnd;
    uint32_t heapBytesBeforeCollection = 0;  // when the last one began
    // The engine's JSGC_MIN_LAST_DITCH_GC_PERIOD as last set (newContext
    // sets 0).
    uint32_t lastDitchPeriod = 0;
};

// What the layer keeps per context, reached through the context's private
// pointer.
struct ContextData {
    explicit ContextData(JSContext* cx) : global(cx), outOfMemoryText(cx) {}
    ErrorReporter reporter = nullptr;
    GCObserver gcObserver = nullptr;
    int executionDepth = 0;
    bool realmEntered = false;
    OutOfMemory outOfMemory;
    // Every function runs in the baseline interpreter from its first call.
    bool baselineAtOnce = false;
    JS::PersistentRootedObject global;
    // The engine throws this very string (an atom) for an out of memory.
    JS::PersistentRootedString outOfMemoryText;
};

ContextData* dataOf(JSContext* cx) {
    return static_cast<ContextData*>(JS_GetContextPrivate(cx));
}

// The context of this thread, if one is alive (the engine allows one).
JSContext* liveContext = nullptr;

void rearmAfterFailure(JSContext* cx);

// The engine also breaks in for its own work (collections): those go on.
// A stop asks for the next break-in at once, so that the runs further out
// (a script that called a stored method, say) end as well.
bool interruptCallback(JSContext* cx) {
    if (!stopRequested()) {
        rearmAfterFailure(cx);
        return true;
    }
    repeatStop(cx);
    return false;
}

// The engine's plain global class, whose standard classes are made on first
// use, with the stop thread started before the WebAssembly object is made.
const JSClassOps defaultGlobalClassOps = {
    nullptr,                         // addProperty
    nullptr,                         // delProperty
    nullptr,                         // enumerate
    JS_NewEnumerateStandardClasses,  // newEnumerate
    resolveStandardClass,            // resolve
    JS_MayResolveStandardClass,      // mayResolve
    nullptr,                         // finalize
    nullptr,                         // call
    nullptr,                         // construct
    JS_GlobalObjectTraceHook,        // trace
};

const JSClass defaultGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &defaultGlobalClassOps, nullptr, nullptr, nullptr};

// Transcoded scripts carry this identifier; a script encoded by another
// engine build is refused when it is decoded.
bool buildId(JS::BuildIdCharVector* id) {
    static const char text[] = "quendle-qdjs-mozjs-" QD_JSE_STRINGIFY(
        MOZJS_MAJOR_VERSION) "." QD_JSE_STRINGIFY(MOZJS_MINOR_VERSION);
    return id->append(text, sizeof text - 1);
}

// Deep recursion ends with the engine's "too much recursion" error instead
// of a crash: the engine may use half of the thread's stack.
size_t nativeStackQuota() {
    const rlim_t fallback = 8 * 1024 * 1024;
    rlim_t size = fallback;
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = limit.rlim_cur;
    if (size > fallback) size = fallback;
    return size / 2;
}

void deliver(JSContext* cx, const char* message, const ErrorReport& report) {
    ErrorReporter reporter = errorReporter(cx);
    if (reporter) {
        reporter(cx, message, &report);
        return;
    }
    std::fprintf(stderr, "%s:%u: %s\n", report.filename.c_str(), report.lineno, message);
}

ErrorReport convertReport(const JSErrorReport* engineReport) {
    ErrorReport report;
    if (!engineReport) return report;
    if (engineReport->filename) report.filename = engineReport->filename;
    report.lineno = engineReport->lineno;
    report.warning = engineReport->isWarning();
    if (engineReport->linebuf()) {
        report.hasSourceLine = true;
        report.sourceLine = twoByteToLatin1(engineReport->linebuf(), engineReport->linebufLength());
        // The engine may keep the line's terminator; the report shows the line alone.
        while (!report.sourceLine.empty() &&
               (report.sourceLine.back() == '\n' || report.sourceLine.back() == '\r'))
            report.sourceLine.pop_back();
        report.tokenOffset = engineReport->tokenOffset();
    }
    return report;
}

void warningReporter(JSContext* cx, JSErrorReport* engineReport) {
    // The engine's own note on a stopped script speaks of a time-out; the
    // caller says what happened instead.
    if (stopRequested() && engineReport->errorNumber == JSMSG_TERMINATED) return;
    ErrorReport report = convertReport(engineReport);
    std::string message =
        utf8ToLatin1(engineReport->message() ? engineReport->message().c_str() : "");
    deliver(cx, message.c_str(), report);
}

// The seconds the engine lets pass between full collections before an
// allocation fails. Setting a collector parameter waits for the collector's
// background work and takes its lock, and every stored method's call
// restores its caller's failure state, nearly always to the same period:
// only a change is set.
void setLastDitchPeriod(JSContext* cx, OutOfMemory& failure, uint32_t seconds) {
    if (failure.lastDitchPeriod == seconds) return;
    failure.lastDitchPeriod = seconds;
    JS_SetGCParameter(cx, JSGC_MIN_LAST_DITCH_GC_PERIOD, seconds);
}

// Notes a failed allocation, and the first place of the failure a script
// could see. A place that cannot be found (the process is out of memory as
// well) is none, and the failure counts as seen, so that it never fails a
// job that went on.
void recordFailure(JSContext* cx, OutOfMemory& failure) {
    ++failure.failures;
    if (!JS::GetCurrentRealmOrNull(cx)) return;
    try {
        std::string file;
        unsigned line = 0;
        if (!scriptedCaller(cx, file, line)) {
            failure.unseen = true;
            return;
        }
        if (failure.line != 0 || line == 0) return;
        failure.file = std::move(file);
        failure.line = line;
        failure.viewer = currentPrincipals(cx);
    } catch (const std::bad_alloc&) {
    }
}

// The first failure after a full collection means the heap is full of live
// data: from then on an allocation at the limit fails at once, as the
// engine's default has it, so that a failure that unwinds a deep stack
// (every frame failing to allocate in turn) ends soon: collecting before
// each of them made it take a minute. That holds until the failure is over,
// GIVE_UP_SECONDS have passed, or the script runs again (rearmAfterFailure).
//
// The engine also starts a collection whenever a zone passes the limit
// divided by JSGC_LARGE_HEAP_INCREMENTAL_LIMIT (1.1), and once the live data
// stays above that it collects at each new page: the failure that came next
// (a caught one's successor, the next call of a stored method that fills the
// heap) took several times as long as the first, in collections that free
// nothing. At 1.0 it collects when the heap is full. The first failure comes
// as it always has.
void beginFailure(JSContext* cx, OutOfMemory& failure) {
    failure.ongoing = true;
    setLastDitchPeriod(cx, failure, GIVE_UP_SECONDS);
    JS_SetGCParameter(cx, JSGC_LARGE_HEAP_INCREMENTAL_LIMIT, 100);
}

// A full heap is collected before an allocation fails again, and the next
// failure gets a place of its own.
void endFailure(JSContext* cx, OutOfMemory& failure) {
    failure.line = 0;
    failure.rearmed = false;
    failure.futileCollections = 0;
    failure.nextRearm = {};
    if (!failure.ongoing) return;
    failure.ongoing = false;
    setLastDitchPeriod(cx, failure, 0);
}

// The caller's failure in progress as it was before a piece of work began,
// with its place and its count of collections that did not end it. What
// the work made (the whole heap, for a method that ran out of memory) is
// garbage that no collection of the caller's has seen: the caller's next
// allocation at the limit collects the full heap first, as after a safe
// point, even where its failure held collections off when the work began
// (its allocations failed at once, where it had room without the call).
// That also stands for the safe point the caller may have asked for.
void resumeFailure(JSContext* cx, OutOfMemory& failure, const OutOfMemoryFailure& caller) {
    static_cast<OutOfMemoryFailure&>(failure) = caller;
    failure.rearmDue = false;
    failure.rearmed = failure.ongoing;
    setLastDitchPeriod(cx, failure, 0);
}

// What the script lets go of after a failure (the data it caught the
// failure with, the objects of the call that failed) is garbage that only a
// collection before the next failing allocation can free: the engine's own
// collections start on allocations that succeed. So a failure asks for the
// script's next safe point (a loop turn or a function call, where the
// engine also breaks in for a stop), and there the next allocation that
// would fail collects the full heap first, once. Code unwinding a failure
// frame by frame passes no safe point, and its failures cost nothing.
//
// A collection so allowed that left the heap more than half full did not end
// the failure: the heap is still full of live data. When it freed at least
// ROOM_SHARE of the heap, it made room for the script's next allocations,
// and what they leave may be garbage again: the next allocation at the limit
// collects as well (a script that keeps most of what it made and goes on
// making and dropping a little at a time). When it freed less (a chain of
// promises whose rejection frees a page at a time, each page soon taken
// again; a loop that fails and catches it turn by turn, promise jobs that
// fail one by one), collecting again at the next full page would make such
// collections nearly all of the run. So it holds the next one off for
// FUTILE_COLLECTION_PAUSE times its own length, twice as long for each
// further one in a row, and allocations at the limit fail at once meanwhile:
// such collections take a fifth of the time at most, and less the longer
// they last; the engine's own collection after GIVE_UP_SECONDS still comes.
// A script that makes and drops a twentieth of its heap at a time frees less
// than a sixteenth in each collection: the share is set well below what such
// a script lets go of, and above the page or so a hopeless chain frees.
// Collecting the full heap for each sixty-fourth of it made anew costs at
// most 64 full collections for each heap's worth the script allocates.
constexpr uint32_t ROOM_SHARE = 64;
constexpr int FUTILE_COLLECTION_PAUSE = 4;
constexpr unsigned MAX_PAUSE_DOUBLINGS = 10;

void askForSafePoint(JSContext* cx, OutOfMemory& failure) {
    if (failure.rearmDue || std::chrono::steady_clock::now() < failure.nextRearm) return;
    failure.rearmDue = true;
    JS_RequestInterruptCallback(cx);
}

void rearmAfterFailure(JSContext* cx) {
    ContextData* data = dataOf(cx);
    if (!data || !data->outOfMemory.rearmDue) return;
    OutOfMemory& failure = data->outOfMemory;
    failure.rearmDue = false;
    if (!failure.ongoing || failure.rearmed) return;
    failure.rearmed = true;
    setLastDitchPeriod(cx, failure, 0);
}

// The rearmed collection has been made and the failure goes on.
void holdOffCollections(JSContext* cx, OutOfMemory& failure) {
    failure.rearmed = false;
    const unsigned doublings = std::min(failure.futileCollections++, MAX_PAUSE_DOUBLINGS);
    const auto length = failure.lastCollectionEnd - failure.lastCollectionStart;
    failure.nextRearm =
        std::chrono::steady_clock::now() + (FUTILE_COLLECTION_PAUSE << doublings) * length;
    setLastDitchPeriod(cx, failure, GIVE_UP_SECONDS);
}

void outOfMemoryCallback(JSContext* cx, void*) {
    ContextData* data = dataOf(cx);
    if (!data) return;
    OutOfMemory& failure = data->outOfMemory;
    recordFailure(cx, failure);
    if (!failure.ongoing)
        beginFailure(cx, failure);
    else if (failure.rearmed)
        holdOffCollections(cx, failure);
    askForSafePoint(cx, failure);
}

// A collection that leaves the heap at most half full has freed what
// filled it: the failure is over. The one before an allocation at the limit
// that the failure allowed (rearmed), when it leaves the heap fuller, did
// not end it: the next one waits, unless it made room (see ROOM_SHARE). The
// engine's own collections on the way take nothing of that allowance.
void gcCallback(JSContext* cx, JSGCStatus status, JS::GCReason reason, void*) {
    ContextData* data = dataOf(cx);
    if (!data) return;
    OutOfMemory& failure = data->outOfMemory;
    if (status == JSGC_BEGIN) {
        failure.lastCollectionStart = std::chrono::steady_clock::now();
        failure.heapBytesBeforeCollection = JS_GetGCParameter(cx, JSGC_BYTES);
    }
    if (status == JSGC_END) {
        failure.lastCollectionEnd = std::chrono::steady_clock::now();
        const uint32_t bytes = JS_GetGCParameter(cx, JSGC_BYTES);
        const uint32_t limit = JS_GetGCParameter(cx, JSGC_MAX_BYTES);
        const bool madeRoom =
            failure.heapBytesBeforeCollection >= uint64_t{bytes} + limit / ROOM_SHARE;
        if (failure.ongoing && bytes <= limit / 2)
            endFailure(cx, failure);
        else if (failure.rearmed && reason == JS::GCReason::LAST_DITCH) {
            if (madeRoom)
                failure.futileCollections = 0;
            else
                holdOffCollections(cx, failure);
        }
    }
    if (data->gcObserver) data->gcObserver(cx, status == JSGC_BEGIN);
}

// A reported error travels as an exception whose object carries the
// reports it stands for: the one made last and those pending before it.
struct ReportedError {
    std::vector<std::pair<std::string, ErrorReport>> reports;
};

void finalizeReportedError(JS::GCContext*, JSObject* obj) {
    delete JS::GetMaybePtrFromReservedSlot<ReportedError>(obj, 0);
}

const JSClassOps reportedErrorClassOps = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, finalizeReportedError,
    nullptr, nullptr, nullptr,
};

const JSClass reportedErrorClass = {"Error",
                                    JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                    &reportedErrorClassOps,
                                    nullptr,
                                    nullptr,
                                    nullptr};

ReportedError* reportedErrorOf(const JS::Value& value) {
    if (!value.isObject() || JS::GetClass(&value.toObject()) != &reportedErrorClass) return nullptr;
    return JS::GetMaybePtrFromReservedSlot<ReportedError>(&value.toObject(), 0);
}

void deliverAll(JSContext* cx, const ReportedError& error) {
    for (const auto& entry : error.reports) deliver(cx, entry.first.c_str(), entry.second);
}

// Takes the reports of a pending reported error and clears whatever is pending.
ReportedError takePending(JSContext* cx) {
    ReportedError earlier;
    JS::RootedValue pending(cx);
    if (JS_IsExceptionPending(cx) && JS_GetPendingException(cx, &pending)) {
        if (ReportedError* reported = reportedErrorOf(pending)) earlier = *reported;
    }
    JS_ClearPendingException(cx);
    return earlier;
}

// An Error for the script: its message, file name and line number are
// those of the report.
JSObject* newReportedError(JSContext* cx, const std::string& message, const ErrorReport& report) {
    JS::RootedObject proto(cx);
    if (!JS_GetClassPrototype(cx, JSProto_Error, &proto)) return nullptr;
    JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &reportedErrorClass, proto));
    if (!obj) return nullptr;
    JS::RootedString text(cx, newString(cx, message));
    JS::RootedString file(cx, newString(cx, report.filename));
    if (!text || !file) return nullptr;
    JS::RootedValue messageValue(cx, JS::StringValue(text));
    JS::RootedValue fileValue(cx, JS::StringValue(file));
    JS::RootedValue lineValue(cx, JS::NumberValue(report.lineno));
    if (!JS_DefineProperty(cx, obj, "message", messageValue, 0) ||
        !JS_DefineProperty(cx, obj, "fileName", fileValue, 0) ||
        !JS_DefineProperty(cx, obj, "lineNumber", lineValue, 0))
        return nullptr;
    return obj;
}

// Makes the report the pending exception. The file and line of the running
// script are taken now, as the report is printed only after the script ends.
// When the engine cannot make the exception, the reports are printed at once
// and the script stops without one.
void throwReport(JSContext* cx, const std::string& message, ErrorReport report) {
    if (!JS::CurrentGlobalOrNull(cx)) {
        // Outside every realm there is no script to catch it.
        JS_ClearPendingException(cx);
        deliver(cx, message.c_str(), report);
        return;
    }
    if (report.filename.empty() || report.lineno == 0) {
        std::string callerFile;
        unsigned callerLine = 0;
        if (scriptedCaller(cx, callerFile, callerLine)) {
            if (report.filename.empty()) report.filename = callerFile;
            if (report.lineno == 0) report.lineno = callerLine;
        }
    }
    auto error = std::make_unique<ReportedError>(takePending(cx));
    error->reports.emplace_back(message, report);
    JS::RootedObject obj(cx, newReportedError(cx, message, report));
    if (obj) {
        JS::SetReservedSlot(obj, 0, JS::PrivateValue(error.release()));
        JS::RootedValue value(cx, JS::ObjectValue(*obj));
        JS_SetPendingException(cx, value);
        return;
    }
    JS_ClearPendingException(cx);
    deliverAll(cx, *error);
}

// The report of a pending exception as the engine describes it.
bool describePending(JSContext* cx, std::string& message, ErrorReport& report) {
    JS::ExceptionStack exception(cx);
    if (!JS::StealPendingExceptionStack(cx, &exception)) return false;
    JS::ErrorReportBuilder builder(cx);
    if (!builder.init(cx, exception, JS::ErrorReportBuilder::WithSideEffects)) {
        JS_ClearPendingException(cx);
        message = "uncaught exception";
        return true;
    }
    report = convertReport(builder.report());
    message = utf8ToLatin1(builder.toStringResult() ? builder.toStringResult().c_str()
                                                    : "uncaught exception");
    return true;
}

// The out-of-memory exception names no place, and carries no stack: the
// place of the failure stands in (the first place of it a script could
// see), if the code reporting it may see that one. The engine would name
// the code running when it is reported (the script that called a trusted
// method, say).
ErrorReport outOfMemoryPlace(JSContext* cx) {
    ErrorReport place;
    const OutOfMemory& failure = dataOf(cx)->outOfMemory;
    if (failure.line == 0 || failure.viewer != currentPrincipals(cx)) return place;
    place.filename = failure.file;
    place.lineno = failure.line;
    return place;
}

// Whether the pending exception is the engine's out of memory.
bool outOfMemoryPending(JSContext* cx) {
    JS::RootedValue pending(cx);
    return JS_IsExceptionPending(cx) && JS_GetPendingException(cx, &pending) &&
           isOutOfMemory(cx, pending);
}

void reportFailedRun(JSContext* cx, const char* scriptFile, unsigned scriptLine = 0) {
    if (!JS_IsExceptionPending(cx)) return;  // reported already when it happened
    JS::RootedValue pending(cx);
    if (JS_GetPendingException(cx, &pending)) {
        if (ReportedError* reported = reportedErrorOf(pending)) {
            ReportedError error = *reported;
            JS_ClearPendingException(cx);
            deliverAll(cx, error);
            return;
        }
    }
    // Taken first: describing the exception allocates, and may fail too. An
    // out of memory whose failure is still in progress names where that
    // began, whether it was thrown there or became a rejection's reason
    // later (an async function that caught it, kept what it made and failed
    // again after an await, or the handler of that rejection): the stack
    // of the rejection names only where the failure went on.
    const ErrorReport failedAt = isOutOfMemory(cx, pending) ? outOfMemoryPlace(cx) : ErrorReport();
    std::string message;
    ErrorReport report;
    if (!describePending(cx, message, report)) return;
    if (failedAt.lineno != 0) {
        report.filename = failedAt.filename;
        report.lineno = failedAt.lineno;
    }
    if (report.filename.empty() && scriptFile) {
        report.filename = scriptFile;
        if (report.lineno == 0) report.lineno = scriptLine;
    }
    deliver(cx, message.c_str(), report);
}

// The engine must be shut down before the process ends, or its own static
// destructors fail. A context that no script is running on goes first; when
// a script ends the process from inside (the shell function exit), the
// engine is shut down under it, which leaves the context's memory to the
// operating system. No stop may break in on the engine from then on.
void shutdownAtExit() {
    endStopsAtExit();
    if (liveContext && dataOf(liveContext)->executionDepth == 0) destroyContext(liveContext);
    JS_ShutDown();
}

}  // namespace

bool initEngine() {
    static const bool initialised = [] {
        JS::SetProcessBuildIdOp(buildId);
        if (!JS_Init()) return false;
        std::atexit(shutdownAtExit);
        return true;
    }();
    return initialised;
}

namespace {
constexpr uint32_t MALLOC_THRESHOLD_MB = 4;

// The engine collects a zone first when it reaches JSGC_ALLOCATION_THRESHOLD
// (27 MB), or a little before the heap limit, whichever comes first; with
// the script's data spread over several zones (the atoms have one of their
// own) the heap may reach the limit first, full of garbage, in code where
// the engine does not collect before it fails (a script that evaluates a
// regular expression in each of 65,536 turns ran out of memory so). A zone
// is collected first when it holds three eighths of the heap, so that a
// script that lets go of what it makes never fills the heap with it; the
// next collection comes when the zone has grown by the engine's factor (1.5
// to 3) from what the last one left. From above half the heap on, those
// regular expressions filled it again. At a quarter, a script that keeps
// all it makes met the engine's collection at each new page (see
// beginFailure) from well below the limit on: some fifty collections that
// freed nothing took three quarters of its run, four times as many as at
// three eighths.
void collectZonesEarly(JSContext* cx, uint32_t maxHeapBytes) {
    const uint32_t earlyMB = maxHeapBytes / 8 * 3 / (1024 * 1024);
    const uint32_t thresholdMB = earlyMB > 0 ? earlyMB : 1;
    if (thresholdMB < JS_GetGCParameter(cx, JSGC_ALLOCATION_THRESHOLD))
        JS_SetGCParameter(cx, JSGC_ALLOCATION_THRESHOLD, thresholdMB);
}

// The engine moves what outlives a minor collection into the heap whatever
// the limit (and stops using the nursery once the heap has passed it), so
// a heap filled with live data ends past the limit by what the nursery
// held then. The engine grows the nursery up to 16 MiB by how much of it
// survives and by the share of the run its collections take, so that
// excess changed from run to run with the time a turn took: at 8 MiB, a
// script that filled the heap and let go of 15% of it had room for another
// twentieth of the heap in most runs and none in some, as the nursery had
// grown to 2 MiB. A nursery of at most a sixteenth of the heap bounds the
// excess to that.
constexpr uint32_t NURSERY_SHARE = 16;

void boundTheNursery(JSContext* cx, uint32_t maxHeapBytes) {
    const uint32_t least = JS_GetGCParameter(cx, JSGC_MIN_NURSERY_BYTES);
    const uint32_t most = std::max(maxHeapBytes / NURSERY_SHARE, least);
    if (most < JS_GetGCParameter(cx, JSGC_MAX_NURSERY_BYTES))
        JS_SetGCParameter(cx, JSGC_MAX_NURSERY_BYTES, most);
}

// Code the engine's own interpreter began (a function's first calls, the
// script, a block of it) moves on to the baseline interpreter at a loop turn
// and leaves its first frame behind, with its local variables as they were
// then, which the collector counts as live until the code returns: what a
// function let go of after that (the objects it caught an out of memory
// with, set to null) was never freed, and its next allocation at the limit
// failed again, where the same lines with global variables went on. Code
// that runs in the baseline interpreter from its first run on leaves no such
// frame. That costs code whose functions run once or twice about half again
// its time and memory (each function gets the baseline's data at its first
// call), while only code that catches can go on after an out of memory: so
// the engine's default holds until code that may catch is compiled.
// The trigger is the process's, not the context's: a new context starts
// with the engine's default again.
void keepTheEnginesWarmUp(JSContext* cx) {
    static const uint32_t engineDefault = [cx] {
        uint32_t value = 0;
        JS_GetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_INTERPRETER_WARMUP_TRIGGER,
                                      &value);
        return value;
    }();
    JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_INTERPRETER_WARMUP_TRIGGER,
                                  engineDefault);
}

void runInTheBaselineInterpreterAtOnce(JSContext* cx) {
    ContextData* data = dataOf(cx);
    if (data->baselineAtOnce) return;
    data->baselineAtOnce = true;
    JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_INTERPRETER_WARMUP_TRIGGER, 0);
}

// Whether text may hold a catch clause, a finally block or a promise's
// catch handler: a word found in a comment or a string only switches early.
template <typename Char>
bool mayCatch(const Char* text, size_t length) {
    const auto holds = [&](const char* word, size_t size) {
        for (size_t i = 0; i + size <= length; ++i) {
            if (text[i] != Char(word[0])) continue;
            size_t k = 1;
            while (k < size && text[i + k] == Char(word[k])) ++k;
            if (k == size) return true;
        }
        return false;
    };
    return holds("catch", 5) || holds("finally", 7);
}
}  // namespace

void beforeCompiling(JSContext* cx, const char* bytes, size_t length) {
    if (!dataOf(cx)->baselineAtOnce && mayCatch(bytes, length))
        runInTheBaselineInterpreterAtOnce(cx);
}

void beforeCompilingUnread(JSContext* cx) {
    runInTheBaselineInterpreterAtOnce(cx);
}

void beforeCompiling(JSContext* cx, JS::HandleString text) {
    if (dataOf(cx)->baselineAtOnce) return;
    JSLinearString* linear = JS_EnsureLinearString(cx, text);
    if (!linear) {
        // Without its characters the text is taken as one that catches.
        JS_ClearPendingException(cx);
        runInTheBaselineInterpreterAtOnce(cx);
        return;
    }
    bool catches;
    {
        JS::AutoCheckCannotGC nogc;
        const size_t length = JS::GetLinearStringLength(linear);
        catches = JS::LinearStringHasLatin1Chars(linear)
                      ? mayCatch(JS::GetLatin1LinearStringChars(nogc, linear), length)
                      : mayCatch(JS::GetTwoByteLinearStringChars(nogc, linear), length);
    }
    if (catches) runInTheBaselineInterpreterAtOnce(cx);
}

namespace {}  // namespace

JSContext* newContext(uint32_t maxHeapBytes) {
    // A second context on the thread would break the engine's own.
    if (liveContext || !initEngine()) return nullptr;
    JSContext* cx = JS_NewContext(maxHeapBytes);
    if (!cx) return nullptr;
    JS_SetNativeStackQuota(cx, nativeStackQuota());
    keepTheEnginesWarmUp(cx);
    // Script objects own C++ values on the heap (see PRIVATE_HEAP_BYTES); a
    // low base lets the collector free them every few thousand objects, so a
    // loop of client calls reuses memory instead of faulting in fresh pages.
    JS_SetGCParameter(cx, JSGC_MALLOC_THRESHOLD_BASE, MALLOC_THRESHOLD_MB);
    // A full heap is collected each time before an allocation fails: by
    // default the engine tries that once a minute only, and fails every
    // other allocation at once, although the garbage (the globals of the
    // methods a deep call nested, say) could be freed. Once that did not
    // help, the engine's way holds for a while (outOfMemoryCallback).
    JS_SetGCParameter(cx, JSGC_MIN_LAST_DITCH_GC_PERIOD, 0);
    collectZonesEarly(cx, maxHeapBytes);
    boundTheNursery(cx, maxHeapBytes);
    JS::SetOutOfMemoryCallback(cx, outOfMemoryCallback, nullptr);
    if (!JS::InitSelfHostedCode(cx)) {
        JS_DestroyContext(cx);
        return nullptr;
    }
    auto* data = new ContextData(cx);
    JS_SetContextPrivate(cx, data);
    data->outOfMemoryText = JS_AtomizeAndPinString(cx, "out of memory");
    liveContext = cx;
    setStopTarget(cx);
    installJobQueue(cx);
    JS::SetWarningReporter(cx, warningReporter);
    JS_SetGCCallback(cx, gcCallback, nullptr);
    installConfinement(cx);
    if (!JS_AddInterruptCallback(cx, interruptCallback)) {
        destroyContext(cx);
        return nullptr;
    }
    return cx;
}

void destroyContext(JSContext* cx) {
    if (!cx) return;
    removeJobQueue(cx);
    ContextData* data = dataOf(cx);
    if (data) {
        if (data->realmEntered) JS::LeaveRealm(cx, nullptr);
        data->global.reset();
        JS_SetContextPrivate(cx, nullptr);
        delete data;
    }
    if (cx == liveContext) {
        setStopTarget(nullptr);
        liveContext = nullptr;
    }
    JS_DestroyContext(cx);
}

ErrorReporter setErrorReporter(JSContext* cx, ErrorReporter reporter) {
    ContextData* data = dataOf(cx);
    ErrorReporter previous = data->reporter;
    data->reporter = reporter;
    return previous;
}

ErrorReporter errorReporter(JSContext* cx) {
    ContextData* data = dataOf(cx);
    return data ? data->reporter : nullptr;
}

void setGCObserver(JSContext* cx, GCObserver observer) {
    dataOf(cx)->gcObserver = observer;
}

bool reportError(JSContext* cx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(length > 0 ? length : 0, '\0');
    if (length > 0) std::vsnprintf(&message[0], message.size() + 1, format, args);
    va_end(args);
    if (!outOfMemoryPending(cx)) throwReport(cx, message, ErrorReport());
    return false;
}

bool thrownValuePending(JSContext* cx) {
    JS::RootedValue pending(cx);
    return JS_IsExceptionPending(cx) && JS_GetPendingException(cx, &pending) &&
           !reportedErrorOf(pending) && !isOutOfMemory(cx, pending);
}

void reportPendingException(JSContext* cx, const char* fallbackFile, unsigned fallbackLine) {
    reportFailedRun(cx, fallbackFile, fallbackLine);
}

void keepPendingAsReport(JSContext* cx) {
    if (!JS_IsExceptionPending(cx)) return;
    JS::RootedValue pending(cx);
    if (JS_GetPendingException(cx, &pending) && reportedErrorOf(pending)) return;
    std::string message;
    ErrorReport report;
    if (describePending(cx, message, report)) throwReport(cx, message, std::move(report));
}

void keepFailure(JSContext* cx, JS::MutableHandleValue kept) {
    JS::RootedValue later(cx);
    if (!JS_GetPendingException(cx, &later)) return;
    JS_ClearPendingException(cx);
    if (kept.isUndefined()) {
        kept.set(later);
        return;
    }
    // Both as reports: the earlier ones first, then the later one's own.
    JS::RootedValue earlier(cx);
    JS_SetPendingException(cx, kept);
    keepPendingAsReport(cx);
    if (JS_GetPendingException(cx, &earlier)) kept.set(earlier);
    JS_SetPendingException(cx, later);
    keepPendingAsReport(cx);
    JS::RootedValue combined(cx);
    bool got = JS_GetPendingException(cx, &combined);
    JS_ClearPendingException(cx);
    ReportedError* first = reportedErrorOf(kept);
    ReportedError* last = got ? reportedErrorOf(combined) : nullptr;
    if (!first || !last) return;
    last->reports.insert(last->reports.begin(), first->reports.begin(), first->reports.end());
    kept.set(combined);
}

bool scriptedCaller(JSContext* cx, std::string& filename, unsigned& lineno) {
    JS::AutoFilename file;
    unsigned line = 0;
    if (!JS::DescribeScriptedCaller(cx, &file, &line)) return false;
    filename = file.get() ? file.get() : "";
    lineno = line;
    return true;
}

JSObject* newGlobalObject(JSContext* cx, const JSClass* clasp, JS::HandleObject sameCompartmentAs) {
    JS::RealmOptions options;
    if (sameCompartmentAs) options.creationOptions().setExistingCompartment(sameCompartmentAs);
    return newGlobalObject(cx, clasp, nullptr, options);
}

JSObject* newGlobalObject(JSContext* cx, const JSClass* clasp, JSPrincipals* principals,
                          const JS::RealmOptions& options) {
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, clasp ? clasp : &defaultGlobalClass,
                                                   principals, JS::FireOnNewGlobalHook, options));
    if (!global) return nullptr;
    ContextData* data = dataOf(cx);
    if (!data->realmEntered) {
        JS::EnterRealm(cx, global);
        data->realmEntered = true;
        data->global = global;
    }
    return global;
}

void releaseContextGlobal(JSContext* cx) {
    ContextData* data = dataOf(cx);
    if (!data || !data->realmEntered) return;
    JS::LeaveRealm(cx, nullptr);
    data->realmEntered = false;
    data->global = nullptr;  // stays a root for the next global
}

bool resolveStandardClass(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    if (id.isString() && JS_LinearStringEqualsAscii(id.toLinearString(), "WebAssembly"))
        needStopThread();
    return JS_ResolveStandardClass(cx, global, id, resolved);
}

bool initStandardClasses(JSContext* cx, JS::HandleObject global) {
    // A global whose class resolves the standard classes (the plain class
    // does) gets each one when a script first names it: a script uses few of
    // them, and making them all costs every program start a millisecond.
    const JSResolveOp resolve = JS::GetClass(global)->getResolve();
    if (resolve == resolveStandardClass || resolve == JS_ResolveStandardClass) return true;
    needStopThread();  // WebAssembly among them
    JSAutoRealm realm(cx, global);
    return JS::InitRealmStandardClasses(cx);
}

JSObject* contextGlobal(JSContext* cx) {
    ContextData* data = dataOf(cx);
    return data ? data->global.get() : nullptr;
}

bool executeScript(JSContext* cx, JS::HandleScript script, JS::MutableHandleValue result) {
    ContextData* data = dataOf(cx);
    ++data->executionDepth;
    bool ok = JS_ExecuteScript(cx, script, result);
    --data->executionDepth;
    if (!ok && data->executionDepth == 0) reportFailedRun(cx, JS_GetScriptFilename(script));
    return ok;
}

bool callFunction(JSContext* cx, JS::HandleObject thisObj, JS::HandleValue function,
                  const JS::HandleValueArray& args, JS::MutableHandleValue result) {
    ContextData* data = dataOf(cx);
    ++data->executionDepth;
    bool ok = JS_CallFunctionValue(cx, thisObj, function, args, result);
    --data->executionDepth;
    if (!ok && data->executionDepth == 0) reportFailedRun(cx, nullptr);
    return ok;
}

JSPrincipals* currentPrincipals(JSContext* cx) {
    JS::Realm* realm = JS::GetCurrentRealmOrNull(cx);
    return realm ? JS::GetRealmPrincipals(realm) : nullptr;
}

bool isOutOfMemory(JSContext* cx, JS::HandleValue value) {
    ContextData* data = dataOf(cx);
    return data && data->outOfMemory.failures > data->outOfMemory.failuresWhenOver &&
           value.isString() && value.toString() == data->outOfMemoryText;
}

bool unseenOutOfMemory(JSContext* cx) {
    ContextData* data = dataOf(cx);
    return data && data->outOfMemory.unseen;
}

void forgetUnseenOutOfMemory(JSContext* cx) {
    if (ContextData* data = dataOf(cx)) data->outOfMemory.unseen = false;
}

bool failForWantOfMemory(JSContext* cx) {
    ContextData* data = dataOf(cx);
    JS::RootedValue failure(cx, JS::StringValue(data->outOfMemoryText));
    JS_SetPendingException(cx, failure, JS::ExceptionStackBehavior::DoNotCapture);
    if (data->executionDepth == 0) reportFailedRun(cx, nullptr);
    return false;
}

OutOfMemoryMark outOfMemoryMark(JSContext* cx) {
    OutOfMemoryMark mark;
    if (const ContextData* data = dataOf(cx)) {
        mark.failuresWhenOver = data->outOfMemory.failuresWhenOver;
        mark.callerFailed = data->outOfMemory.failures > data->outOfMemory.failuresWhenOver;
        mark.inProgress = data->outOfMemory;
    }
    return mark;
}

void outOfMemoryBegins(JSContext* cx) {
    ContextData* data = dataOf(cx);
    if (!data) return;
    data->outOfMemory.unseen = false;
    endFailure(cx, data->outOfMemory);
}

void outOfMemoryIsOver(JSContext* cx, const OutOfMemoryMark& caller) {
    ContextData* data = dataOf(cx);
    if (!data) return;
    // The work's own failures count no longer, so that a string "out of
    // memory" the caller makes is no failure; the caller's count as before.
    data->outOfMemory.failuresWhenOver =
        caller.callerFailed ? caller.failuresWhenOver : data->outOfMemory.failures;
    resumeFailure(cx, data->outOfMemory, caller.inProgress);
}

void forgetFramesSavedByWork(JSContext* cx) {
    if (!JS::GetCurrentRealmOrNull(cx)) return;
    // The engine flushes the saved frames of another realm before it looks
    // at them; what the new capture makes (or fails to make, for want of
    // memory) is of no use.
    JS::AutoSaveExceptionState saved(cx);
    JS::RootedObject stack(cx);
    (void)JS::CaptureCurrentStack(cx, &stack, JS::StackCapture(JS::AllFrames()));
    JS_ClearPendingException(cx);
}

void collectGarbage(JSContext* cx) {
    JS_GC(cx);
}

void maybeCollectGarbage(JSContext* cx) {
    JS_MaybeGC(cx);
}

}  // namespace jse
