#include "api/javascript/engine/jsstop.h"

#include <js/Interrupt.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace jse {

namespace {

enum StopState : int {
    OPEN,             // no stop requested yet
    REQUESTED,        // requested, not yet taken
    TAKEN_BY_HOST,    // the host ends the process
    TAKEN_BY_THREAD,  // the stop thread gave up waiting and ends it
    ENDED,            // the host took no stop and takes none from now on
};

// All are read in signal handlers: they must need no lock.
std::atomic<int> state{OPEN};
std::atomic<JSContext*> target{nullptr};
// How many handlers are breaking in on the target they read; a handler on
// another thread than the one that replaces the target may still use the
// old one.
std::atomic<int> breakingIn{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the state");
static_assert(std::atomic<JSContext*>::is_always_lock_free, "signal handlers read the target");

// The host's end for a stop nobody took.
std::atomic<void (*)()> unansweredEnd{nullptr};

struct StopThread {
    sem_t wake;             // posted by requestStop: a semaphore is safe in a handler
    std::mutex targetLock;  // held while the thread breaks in, so the context stays alive
    std::mutex stateLock;
    std::condition_variable taken;
    void (*unanswered)() = nullptr;
};

// Never freed: the thread may still wait on it while the process ends.
StopThread* stopThread = nullptr;

void breakInUrgently(StopThread& thread) {
    std::lock_guard<std::mutex> hold(thread.targetLock);
    if (JSContext* cx = target.load()) JS_RequestInterruptCallback(cx);
}

void* watch(void*) {
    StopThread& thread = *stopThread;
    while (sem_wait(&thread.wake) != 0 && errno == EINTR) {
    }
    breakInUrgently(thread);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_GRACE_MS);
    std::unique_lock<std::mutex> lock(thread.stateLock);
    thread.taken.wait_until(lock, deadline, [] { return state.load() != REQUESTED; });
    int expected = REQUESTED;
    if (state.compare_exchange_strong(expected, TAKEN_BY_THREAD)) {
        lock.unlock();
        thread.unanswered();
    }
    return nullptr;
}

void tellTheThreadItIsTaken() {
    if (!stopThread) return;
    { std::lock_guard<std::mutex> hold(stopThread->stateLock); }
    stopThread->taken.notify_all();
}

}  // namespace

bool requestStop() {
    int expected = OPEN;
    if (!state.compare_exchange_strong(expected, REQUESTED)) return expected != ENDED;
    // After the state: a wait that gives up finds the stop requested.
    ::requestStop(true);
    breakingIn.fetch_add(1);
    if (JSContext* cx = target.load()) JS_RequestInterruptCallbackCanWait(cx);
    breakingIn.fetch_sub(1);
    if (stopThread) sem_post(&stopThread->wake);
    return true;
}

bool stopRequested() {
    const int now = state.load();
    return now == REQUESTED || now == TAKEN_BY_HOST || now == TAKEN_BY_THREAD;
}

void watchStops(void (*unanswered)()) {
    if (stopThread || !unanswered) return;
    unansweredEnd.store(unanswered);
    auto* thread = new StopThread;
    thread->unanswered = unanswered;
    if (sem_init(&thread->wake, 0, 0) != 0) {
        delete thread;
        return;
    }
    stopThread = thread;
    // Signals go to the program's own threads, never to this one.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    if (pthread_create(&id, &attributes, watch, nullptr) != 0) stopThread = nullptr;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool takeStop() {
    int expected = REQUESTED;
    if (state.compare_exchange_strong(expected, TAKEN_BY_HOST)) {
        tellTheThreadItIsTaken();
        return true;
    }
    if (expected == TAKEN_BY_THREAD) {
        // The stop thread is ending the process.
        for (;;) pause();
    }
    return expected == TAKEN_BY_HOST;
}

bool endStops() {
    int expected = OPEN;
    if (state.compare_exchange_strong(expected, ENDED) || expected == ENDED) return false;
    return takeStop();
}

void endStopsAtExit() {
    setStopTarget(nullptr);
    int expected = OPEN;
    if (state.compare_exchange_strong(expected, ENDED)) return;
    // A stop the host took is being answered. One nothing took is taken now
    // and answered here; should the stop thread have taken it, takeStop waits
    // for its end.
    if (expected == TAKEN_BY_HOST || expected == ENDED || !takeStop()) return;
    if (void (*end)() = unansweredEnd.load()) {
        std::fflush(nullptr);
        end();
    }
}

void setStopTarget(JSContext* cx) {
    std::unique_lock<std::mutex> hold;
    if (stopThread) hold = std::unique_lock<std::mutex>(stopThread->targetLock);
    target.store(cx);
    while (breakingIn.load() != 0) sched_yield();
}

void repeatStop(JSContext* cx) {
    JS_RequestInterruptCallback(cx);
}

}  // namespace jse
