#include "api/javascript/engine/jsjobs.h"

#include <js/Exception.h>
#include <js/Promise.h>
#include <js/Realm.h>
#include <js/SavedFrameAPI.h>
#include <jsfriendapi.h>

#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsstop.h"
#include "api/javascript/engine/jsvalues.h"

namespace jse {

namespace {

// The promises rejected without a handler, in the order of their
// rejection. A handler taken later forgets its promise by the promise's id
// (the engine's, unique in the process and kept when the collector moves the
// promise), so that handling one costs the same however many wait.
//
// A rejection with the engine's out-of-memory exception is the cause of
// those after it and of those that nothing could handle any more: the
// earliest of them still unhandled comes before all others.
class UnhandledRejections {
  public:
    void add(JSContext* cx, JS::HandleObject promise, bool outOfMemory) {
        const uint64_t id = JS::GetPromiseID(promise);
        if (byId_.count(id)) return;
        inOrder_.emplace_back(cx, promise, outOfMemory);
        byId_.emplace(id, std::prev(inOrder_.end()));
        if (outOfMemory) ++outOfMemory_;
    }

    void forget(JS::HandleObject promise) {
        if (byId_.empty()) return;
        const auto found = byId_.find(JS::GetPromiseID(promise));
        if (found == byId_.end()) return;
        if (found->second->outOfMemory) --outOfMemory_;
        inOrder_.erase(found->second);
        byId_.erase(found);
    }

    bool empty() const { return inOrder_.empty(); }

    // Looked for only once a drain, when it reports.
    JSObject* first() const {
        if (outOfMemory_) {
            for (const Rejection& rejection : inOrder_)
                if (rejection.outOfMemory) return rejection.promise;
        }
        return inOrder_.front().promise;
    }

    void clear() {
        byId_.clear();
        inOrder_.clear();
        outOfMemory_ = 0;
    }

    // Swapping keeps every entry where it is, so the positions stay valid.
    void swap(UnhandledRejections& other) {
        inOrder_.swap(other.inOrder_);
        byId_.swap(other.byId_);
        std::swap(outOfMemory_, other.outOfMemory_);
    }

  private:
    struct Rejection {
        Rejection(JSContext* cx, JSObject* rejected, bool failedForMemory)
            : promise(cx, rejected), outOfMemory(failedForMemory) {}
        // A root of its own: the promises live in the realms that made them.
        JS::PersistentRootedObject promise;
        bool outOfMemory;
    };

    std::list<Rejection> inOrder_;
    std::unordered_map<uint64_t, std::list<Rejection>::iterator> byId_;
    size_t outOfMemory_ = 0;  // how many of them carry the out of memory
};

// What one piece of work has queued and left unhandled.
struct PendingWork {
    std::deque<JS::PersistentRootedObject> jobs;
    UnhandledRejections unhandled;
};

// The file and line of the innermost script frame of a saved stack that the
// current realm may see (confined code only its own); empty and 0 when it
// has none.
void placeOf(JSContext* cx, JS::HandleObject frame, std::string& file, unsigned& line) {
    const auto scriptsOnly = JS::SavedFrameSelfHosted::Exclude;
    JSPrincipals* viewer = currentPrincipals(cx);
    JS::RootedString source(cx);
    uint32_t number = 0;
    if (!frame ||
        JS::GetSavedFrameSource(cx, viewer, frame, &source, scriptsOnly) !=
            JS::SavedFrameResult::Ok ||
        JS::GetSavedFrameLine(cx, viewer, frame, &number, scriptsOnly) != JS::SavedFrameResult::Ok)
        return;
    JS::RootedValue sourceValue(cx, JS::StringValue(source));
    if (valueToBytes(cx, sourceValue, file)) line = number;
}

}  // namespace

class ContextJobQueue : public JS::JobQueue {
  public:
    explicit ContextJobQueue(JSContext* cx) : cx_(cx) {}

    JSContext* context() const { return cx_; }

    // The running code's global; the jobs do not need one, as each runs in
    // the realm of its own function.
    JSObject* getIncumbentGlobal(JSContext* cx) override { return JS::CurrentGlobalOrNull(cx); }

    bool enqueuePromiseJob(JSContext* cx, JS::HandleObject, JS::HandleObject job, JS::HandleObject,
                           JS::HandleObject) override {
        current_.jobs.emplace_back(cx, job);
        // A failure the engine's code met before became this job's reason.
        forgetUnseenOutOfMemory(cx);
        return true;
    }

    // Only the engine's debugger calls this, and gets no reports.
    void runJobs(JSContext* cx) override {
        (void)drain(cx);
        JS_ClearPendingException(cx);
    }

    bool empty() const override { return current_.jobs.empty(); }

    // Runs the jobs until none is left. False when one failed or a stop was
    // requested.
    bool drain(JSContext* cx) {
        while (!current_.jobs.empty()) {
            if (stopRequested()) return false;
            JS::RootedObject job(cx, current_.jobs.front());
            current_.jobs.pop_front();
            if (!runJob(cx, job)) return false;
        }
        return true;
    }

    // Runs one job in the realm of its function, as on an empty stack: the
    // frames below it (the script that called a stored method, say) are
    // hidden, so that none of them is taken for the place of its failure.
    // A job that failed for want of memory in the engine's own code and
    // left nothing behind (a reaction whose result nobody asked for, when
    // there is no room for the rejection) fails as though it had thrown.
    static bool runJob(JSContext* cx, JS::HandleObject job) {
        JSAutoRealm realm(cx, job);
        JS::RootedValue function(cx, JS::ObjectValue(*job));
        JS::RootedValue ignored(cx);
        forgetUnseenOutOfMemory(cx);
        bool ran;
        {
            JS::AutoHideScriptedCaller alone(cx);
            ran = callFunction(cx, nullptr, function, JS::HandleValueArray::empty(), &ignored);
        }
        if (ran && unseenOutOfMemory(cx)) return failForWantOfMemory(cx);
        return ran;
    }

    // Reports the earliest rejection still unhandled and forgets them all:
    // the first is the cause, and those after it (the callers of an async
    // function that failed, each rejected in turn) would bury it. False
    // when there was one.
    bool reportUnhandled(JSContext* cx) {
        if (current_.unhandled.empty()) return true;
        JS::RootedObject promise(cx, current_.unhandled.first());
        current_.unhandled.clear();
        reportRejection(cx, promise);
        return false;
    }

    // The rejection of the promise as the pending exception, with the stack
    // that rejected it where the engine kept one, so that a reason without
    // a place of its own (a thrown string) is reported where it was thrown.
    static void setRejectionPending(JSContext* cx, JS::HandleObject promise) {
        JS::RootedValue reason(cx, JS::GetPromiseResult(promise));
        JS::RootedObject site(cx, JS::GetPromiseResolutionSite(promise));
        if (!site) site = JS::GetPromiseAllocationSite(promise);
        if (!JS_WrapValue(cx, &reason) || (site && !JS_WrapObject(cx, &site))) return;
        JS::SetPendingExceptionStack(cx, JS::ExceptionStack(cx, reason, site));
    }

    static void trackRejection(JSContext*, bool, JS::HandleObject promise,
                               JS::PromiseRejectionHandlingState state, void* data) {
        auto* queue = static_cast<ContextJobQueue*>(data);
        if (state == JS::PromiseRejectionHandlingState::Unhandled) {
            JS::RootedValue reason(queue->cx_, JS::GetPromiseResult(promise));
            queue->current_.unhandled.add(queue->cx_, promise, isOutOfMemory(queue->cx_, reason));
            forgetUnseenOutOfMemory(queue->cx_);
        } else {
            queue->forgetEverywhere(promise);
        }
    }

    void setAside() {
        setAside_.push_back(std::make_unique<PendingWork>());
        std::swap(current_.jobs, setAside_.back()->jobs);
        current_.unhandled.swap(setAside_.back()->unhandled);
    }

    void restore() {
        if (setAside_.empty()) return;
        current_.jobs = std::move(setAside_.back()->jobs);
        current_.unhandled.clear();
        current_.unhandled.swap(setAside_.back()->unhandled);
        setAside_.pop_back();
    }

  private:
    // The engine's debugger sets the queue aside this way.
    class SavedQueue : public JS::JobQueue::SavedJobQueue {
      public:
        explicit SavedQueue(ContextJobQueue& queue) : queue_(queue) { queue_.setAside(); }
        ~SavedQueue() override { queue_.restore(); }

      private:
        ContextJobQueue& queue_;
    };

    js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext*) override {
        return js::UniquePtr<SavedJobQueue>(js_new<SavedQueue>(*this));
    }

    // A reason the engine made in its own code (the AggregateError of
    // Promise.any, say) names no place: the place where the promise was made
    // stands in for it.
    static void reportRejection(JSContext* cx, JS::HandleObject promise) {
        JSAutoRealm realm(cx, promise);
        std::string file;
        unsigned line = 0;
        JS::RootedObject madeAt(cx, JS::GetPromiseAllocationSite(promise));
        placeOf(cx, madeAt, file, line);
        JS_ClearPendingException(cx);
        setRejectionPending(cx, promise);
        reportPendingException(cx, file.empty() ? nullptr : file.c_str(), line);
    }

    // A handler taken by a promise another piece of work rejected (an outer
    // one's, reached by a trusted method) handles it there too.
    void forgetEverywhere(JS::HandleObject promise) {
        current_.unhandled.forget(promise);
        for (const std::unique_ptr<PendingWork>& work : setAside_) work->unhandled.forget(promise);
    }

    JSContext* cx_;
    PendingWork current_;
    std::vector<std::unique_ptr<PendingWork>> setAside_;
};

namespace {

// The engine allows one live context, so one queue serves.
ContextJobQueue* installedQueue = nullptr;

ContextJobQueue* queueOf(JSContext* cx) {
    return installedQueue && installedQueue->context() == cx ? installedQueue : nullptr;
}

}  // namespace

void installJobQueue(JSContext* cx) {
    removeJobQueue(cx);
    installedQueue = new ContextJobQueue(cx);
    JS::SetJobQueue(cx, installedQueue);
    JS::SetPromiseRejectionTrackerCallback(cx, ContextJobQueue::trackRejection, installedQueue);
}

void removeJobQueue(JSContext* cx) {
    ContextJobQueue* queue = queueOf(cx);
    if (!queue) return;
    JS::SetPromiseRejectionTrackerCallback(cx, nullptr, nullptr);
    JS::SetJobQueue(cx, nullptr);
    installedQueue = nullptr;
    delete queue;
}

bool runJobs(JSContext* cx) {
    ContextJobQueue* queue = queueOf(cx);
    if (!queue) return true;
    return queue->drain(cx) && queue->reportUnhandled(cx);
}

bool runJobsToSettle(JSContext* cx, JS::MutableHandleValue result) {
    if (!result.isObject()) return runJobs(cx);
    JS::RootedObject promise(cx, &result.toObject());
    if (!JS::IsPromiseObject(promise)) return runJobs(cx);
    // The caller takes the promise's rejection: it is not an unhandled one.
    if (!JS::SetAnyPromiseIsHandled(cx, promise) || !runJobs(cx)) return false;
    switch (JS::GetPromiseState(promise)) {
        case JS::PromiseState::Fulfilled:
            result.set(JS::GetPromiseResult(promise));
            return JS_WrapValue(cx, result);
        case JS::PromiseState::Rejected:
            ContextJobQueue::setRejectionPending(cx, promise);
            return false;
        case JS::PromiseState::Pending:
            break;
    }
    return reportError(cx, "promise never settled: no job is left that could settle it");
}

JobQueueScope::JobQueueScope(JSContext* cx) : queue_(queueOf(cx)) {
    if (queue_) queue_->setAside();
}

JobQueueScope::~JobQueueScope() {
    if (queue_) queue_->restore();
}

}  // namespace jse
