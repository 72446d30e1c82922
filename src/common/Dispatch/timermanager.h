#ifndef QD_COMMON_DISPATCH_TIMERMANAGER_H
#define QD_COMMON_DISPATCH_TIMERMANAGER_H

#include <list>

#include "common/Dispatch/iohandler.h"

// Callback of TimerManager expiries; sec and usec: the time of day at which
// the pass processed the expiry.
class TimerUser {
  public:
    virtual void timerExpired(long sec, long usec) = 0;

  protected:
    ~TimerUser() = default;
};

class TimerManager;

// One pending expiry of one user.
class OneShotTimer : public IOHandler {
  public:
    OneShotTimer(TimerManager* manager, TimerUser* user) : manager_(manager), user_(user) {}
    void timerExpired(long sec, long usec) override;
    TimerUser* user() const { return user_; }

  private:
    TimerManager* manager_;
    TimerUser* user_;
};

// New code uses QDTimer (qdtimer.h); this serves the existing transport
// classes.
//
// Lets one object own any number of pending one-shot expiries and cancel all
// of them with one call.
class TimerManager {
  public:
    static TimerManager* instance();

    void startTimer(long sec, long usec, TimerUser* user);
    // Cancels every pending expiry of that user.
    void stopTimer(TimerUser* user);
    int pending(const TimerUser* user) const;

  private:
    friend class OneShotTimer;
    void remove_handler_(OneShotTimer* timer);

    std::list<OneShotTimer*> timers_;
};

#endif
