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

// Never freed: the thread may still wait on it while the process ends. Set
// once, on the host's thread, and read by the handlers.
std::atomic<StopThread*> stopThread{nullptr};
static_assert(std::atomic<StopThread*>::is_always_lock_free, "signal handlers read the thread");

// The host's end for a stop not taken in time, kept until the stop thread
// is needed (watchStopsWhenNeeded).
void (*pendingUnanswered)() = nullptr;

void breakInUrgently(StopThread& thread) {
    std::lock_guard<std::mutex> hold(thread.targetLock);
    if (JSContext* cx = target.load()) JS_RequestInterruptCallback(cx);
}

void* watch(void* started) {
    StopThread& thread = *static_cast<StopThread*>(started);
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
    StopThread* thread = stopThread.load();
    if (!thread) return;
    { std::lock_guard<std::mutex> hold(thread->stateLock); }
    thread->taken.notify_all();
}

// Starts the stop thread; false when it could not be started.
bool startStopThread(void (*unanswered)()) {
    auto* thread = new StopThread;
    thread->unanswered = unanswered;
    if (sem_init(&thread->wake, 0, 0) != 0) {
        delete thread;
        return false;
    }
    // Signals go to the program's own threads, never to this one.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const bool started = pthread_create(&id, &attributes, watch, thread) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        sem_destroy(&thread->wake);
        delete thread;
        return false;
    }
    stopThread.store(thread);
    // A stop that came before the thread is passed on to it.
    if (state.load() == REQUESTED) sem_post(&thread->wake);
    return true;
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
    if (StopThread* thread = stopThread.load()) sem_post(&thread->wake);
    return true;
}

bool stopRequested() {
    const int now = state.load();
    return now == REQUESTED || now == TAKEN_BY_HOST || now == TAKEN_BY_THREAD;
}

void watchStops(void (*unanswered)()) {
    if (stopThread.load() || !unanswered) return;
    unansweredEnd.store(unanswered);
    pendingUnanswered = nullptr;
    (void)startStopThread(unanswered);
}

void watchStopsWhenNeeded(void (*unanswered)()) {
    if (stopThread.load() || !unanswered) return;
    unansweredEnd.store(unanswered);
    pendingUnanswered = unanswered;
}

void needStopThread() {
    void (*unanswered)() = pendingUnanswered;
    if (!unanswered) return;
    pendingUnanswered = nullptr;
    (void)startStopThread(unanswered);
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
    if (StopThread* thread = stopThread.load())
        hold = std::unique_lock<std::mutex>(thread->targetLock);
    target.store(cx);
    while (breakingIn.load() != 0) sched_yield();
}

void repeatStop(JSContext* cx) {
    JS_RequestInterruptCallback(cx);
}

}  // namespace jse
