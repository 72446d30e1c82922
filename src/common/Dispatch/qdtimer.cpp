/*
 * Wraps the dispatcher's timer calls in a one-shot timer that is either idle or running. Starting
 * hands the interval to the dispatcher, stopping withdraws it, and an expiry makes the timer idle
 * before the handler is called. An infinite interval changes the state alone and never reaches the
 * dispatcher.
 */
#include "common/Dispatch/qdtimer.h"

#include "common/Dispatch/dispatcher.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

QDTimer::QDTimer(const TimeVal& interval, QDTimerHandler* handler, Dispatcher* dispatcher)
    : handler_(handler), dispatcher_(dispatcher) {
    adjust(interval);
}

QDTimer::~QDTimer() {
    if (state_ == RUNNING) {
        QD_VERBOSE_LINE("QDTimer::~QDTimer(): timer was still active; stopping");
        stop();
    }
}

Dispatcher* QDTimer::loop_() const {
    return dispatcher_ ? dispatcher_ : Dispatcher::instance();
}

void QDTimer::start() {
    QD_ASSERT(state_ == IDLE, "QDTimer::start(): already being active");
    if (!interval_.infinite())
        loop_()->startTimer(interval_.seconds(), interval_.microseconds(), this);
    state_ = RUNNING;
}

void QDTimer::stop() {
    QD_ASSERT(state_ == RUNNING, "QDTimer::stop(): not running");
    if (!interval_.infinite()) loop_()->stopTimer(this);
    state_ = IDLE;
}

void QDTimer::adjust(const TimeVal& interval) {
    QD_ASSERT(state_ == IDLE || state_ == RUNNING,
              "QDTimer::adjust(): neither idle nor running. So what?");
    const bool wasRunning = state_ == RUNNING;
    // Stop has to see the old interval, which tells it whether the dispatcher holds this timer.
    // After a change from infinite to 5 seconds it would withdraw a timer that was never entered.
    if (wasRunning) stop();
    interval_ = interval;
    if (wasRunning) start();
}

void QDTimer::timerExpired(long sec, long usec) {
    QD_ASSERT(state_ == RUNNING, "QDTimer::timerExpired(): no timer running");
    // Set before the callback, so that the handler can call start again without failing its
    // assertion.
    state_ = IDLE;
    if (!handler_) {
        QD_VERBOSE_LINE("QDTimer::timerExpired(): null handler");
        return;
    }
    QD_VERBOSE_LINE("QDTimer::timerExpired(): calling back %s", tracePointer(handler_).c_str());
    handler_->timerExpired(this, TimeVal(sec, usec));
}
