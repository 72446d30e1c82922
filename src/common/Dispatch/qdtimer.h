#ifndef QD_COMMON_DISPATCH_QDTIMER_H
#define QD_COMMON_DISPATCH_QDTIMER_H

#include "common/Dispatch/iohandler.h"
#include "common/utils/smartptr.h"
#include "common/utils/timeval.h"

class Dispatcher;
class QDTimer;

// Callback of a QDTimer; now is the time of day at which the expiry ran.
class QDTimerHandler {
  public:
    virtual ~QDTimerHandler() = default;
    virtual void timerExpired(QDTimer* timer, const TimeVal& now) = 0;
};

// The timer for new code (rather than TimerManager or Dispatcher::startTimer,
// which the existing transport classes keep using).
//
// A one-shot timer with an interval.  A zero interval is due at once: the
// loop does not wait for it and runs it in a following pass, never in the
// expiry run that started it (a handler that rearms it cannot hold the
// loop); an infinite one (negative seconds) keeps the timer running without
// ever expiring.
class QDTimer : public IOHandler, public RefCountedMTSafe {
  public:
    enum State { IDLE = 1, RUNNING = 2 };

    QDTimer(const TimeVal& interval, QDTimerHandler* handler, Dispatcher* dispatcher = nullptr);
    ~QDTimer() override;

    void start();
    void stop();
    // Sets a new interval; a running timer starts over with it from now.
    void adjust(const TimeVal& interval);

    bool isRunning() const { return state_ == RUNNING; }
    int state() const { return state_; }
    const TimeVal& interval() const { return interval_; }
    bool isInfinite() const { return interval_.infinite(); }

    void timerExpired(long sec, long usec) override;

  private:
    Dispatcher* loop_() const;

    int state_ = IDLE;
    TimeVal interval_;
    QDTimerHandler* handler_;
    Dispatcher* dispatcher_;
};

#endif
