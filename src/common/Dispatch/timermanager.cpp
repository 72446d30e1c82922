/*
 * Keeps a list of pending one-shot timers, each a heap object registered with the dispatcher, so
 * that one user can own several and cancel them together. An entry leaves the list when its expiry
 * fires or when stopTimer finds its user; both paths also delete it.
 */
#include "common/Dispatch/timermanager.h"

#include <algorithm>

#include "common/Dispatch/dispatcher.h"
#include "common/utils/verbose.h"

void OneShotTimer::timerExpired(long sec, long usec) {
    // Unlinking first and copying user_ before the delete leave the callback free to start or stop
    // timers: by then neither this object nor its list entry exists.
    manager_->remove_handler_(this);
    TimerUser* user = user_;
    delete this;
    user->timerExpired(sec, usec);
}

TimerManager* TimerManager::instance() {
    static TimerManager* manager = new TimerManager;
    return manager;
}

void TimerManager::startTimer(long sec, long usec, TimerUser* user) {
    QD_VERBOSE_LINE("TimerManager::startTimer()");
    auto* timer = new OneShotTimer(this, user);
    timers_.push_back(timer);
    Dispatcher::instance()->startTimer(sec, usec, timer);
}

void TimerManager::stopTimer(TimerUser* user) {
    QD_VERBOSE_LINE("TimerManager::stopTimer()");
    for (auto position = timers_.begin(); position != timers_.end();) {
        OneShotTimer* timer = *position;
        if (timer->user() != user) {
            ++position;
            continue;
        }
        position = timers_.erase(position);
        Dispatcher::instance()->stopTimer(timer);
        delete timer;
    }
}

int TimerManager::pending(const TimerUser* user) const {
    return int(std::count_if(timers_.begin(), timers_.end(),
                             [user](const OneShotTimer* timer) { return timer->user() == user; }));
}

void TimerManager::remove_handler_(OneShotTimer* timer) {
    QD_VERBOSE_LINE("TimerManager::remove_handler_()");
    timers_.remove(timer);
}
