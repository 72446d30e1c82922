#ifndef QD_API_JAVASCRIPT_ENGINE_JSJOBS_H
#define QD_API_JAVASCRIPT_ENGINE_JSJOBS_H

// The jobs of promises and async functions. The engine does not run a
// promise's reactions itself: it hands each one to the host as a job, and
// the host runs the jobs when the code that queued them has returned. Every
// context of this layer has a queue (newContext installs it); a host runs it
// dry at the end of each piece of work: qdjs after the script's top-level
// code, a stored method after its entry function.
//
// A promise rejected with no handler is noted; when the queue is empty, the
// first one that still has none is reported through the context's error
// reporter, as an uncaught exception is, and fails the run. A rejection that
// a later job of the same drain handles is not reported.

#include <jsapi.h>

#include <memory>

namespace jse {

class ContextJobQueue;

// Gives the context its queue and rejection tracking; removeJobQueue drops
// whatever is queued, before the context goes.
void installJobQueue(JSContext* cx);
void removeJobQueue(JSContext* cx);

// Runs the queued jobs in order until none is left, those queued meanwhile
// included, each in the realm of its function, then reports the first
// rejection nothing handled. False when a job failed (reported as callFunction reports
// a failed call: at once on the outermost run, else left pending for the
// caller), when a rejection went unhandled (reported), or when a stop was
// requested.
[[nodiscard]] bool runJobs(JSContext* cx);

// runJobs for a call whose result may be a promise (an async function's):
// the jobs settle it, and `result` becomes its value. A rejected promise
// fails as though the call had thrown its reason (left pending); one that no
// job is left to settle fails with a reported error.
[[nodiscard]] bool runJobsToSettle(JSContext* cx, JS::MutableHandleValue result);

// While it lives, the jobs and unhandled rejections queued before it are set
// aside: a piece of work nested in another (a stored method the script
// calls) starts with an empty queue, none of the outer jobs runs inside it,
// and what it leaves queued is dropped when it ends instead of running in
// the outer work.
class JobQueueScope {
  public:
    explicit JobQueueScope(JSContext* cx);
    ~JobQueueScope();
    JobQueueScope(const JobQueueScope&) = delete;
    JobQueueScope& operator=(const JobQueueScope&) = delete;

  private:
    ContextJobQueue* queue_;
};

}  // namespace jse

#endif
