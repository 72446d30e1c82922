#include <algorithm>
#include <chrono>

#include "common/Dispatch/qdtimer.h"
#include "loopfixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Expiries : QDTimerHandler {
    int count = 0;
    QDTimer* last = nullptr;
    bool rearm = false;
    void timerExpired(QDTimer* timer, const TimeVal& now) override {
        ++count;
        last = timer;
        EXPECT_FALSE(timer->isRunning());  // idle before the handler runs
        EXPECT_GT(now.seconds(), 0);
        if (rearm && count < 3) timer->start();
    }
};

using QDTimerTest = LoopTest;

TEST_F(QDTimerTest, ZeroIntervalFiresInANextPass) {
    Expiries handler;
    QDTimer timer(TimeVal(0, 0), &handler);
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(handler.count, 0);
    EXPECT_TRUE(runUntil([&] { return handler.count == 1; }, 1.0))
        << "the zero-interval timer did not fire in a pass that does not wait";
    EXPECT_EQ(handler.last, &timer);
    EXPECT_EQ(timer.state(), QDTimer::IDLE);
}

// A loop that keeps what each of its waits was asked for, the longest
// time-out and the waits without one, and waits for none: a wait that would
// sleep shows in its time-out, whatever the kernel makes of it.
class WaitWatchingLoop : public Dispatcher {
  public:
    int waits = 0;
    int unlimited = 0;
    long longestMicros = 0;

  protected:
    int wait_(fd_set sets[MASKS], int nfds, const timeval* timeout) override {
        ++waits;
        if (!timeout)
            ++unlimited;
        else
            longestMicros = std::max(longestMicros, timeout->tv_sec * 1000000L + timeout->tv_usec);
        const timeval none{0, 0};
        return Dispatcher::wait_(sets, nfds, &none);
    }
};

// A zero interval is due at once: while such a timer is due the loop never
// waits with a time-out above zero, nor without one. A timer that is not
// due yet is the wait's time-out (no longer than its interval), and the
// same passes are seen to wait.
TEST_F(QDTimerTest, ZeroIntervalNeverPutsTheLoopToSleep) {
    struct Row {
        long intervalMicros;
        int rounds;
        long longestAtLeast, longestAtMost;
    };
    for (const Row& row : {Row{0, 100, 0, 0}, Row{2000, 5, 1, 2000}}) {
        SCOPED_TRACE(row.intervalMicros);
        WaitWatchingLoop loop;
        Expiries handler;
        QDTimer timer(TimeVal(0, row.intervalMicros), &handler, &loop);
        for (int round = 1; round <= row.rounds; ++round) {
            timer.start();
            for (int pass = 0; pass < 10000000 && handler.count < round; ++pass) loop.dispatch();
            ASSERT_EQ(handler.count, round);
        }
        EXPECT_GE(loop.waits, row.rounds);
        EXPECT_EQ(loop.unlimited, 0);
        EXPECT_GE(loop.longestMicros, row.longestAtLeast);
        EXPECT_LE(loop.longestMicros, row.longestAtMost);
    }
}

TEST_F(QDTimerTest, HandlerCanRearmItsTimer) {
    Expiries handler;
    handler.rearm = true;
    QDTimer timer(TimeVal(0, 1000), &handler);
    timer.start();
    EXPECT_TRUE(runUntil([&] { return handler.count == 3; }, 2.0));
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(QDTimerTest, AdjustRestartsTheFullInterval) {
    Expiries handler;
    QDTimer timer(TimeVal(0, 100000), &handler);
    timer.start();
    long sec = 0, usec = 60000;
    while (sec || usec) loop().dispatch(sec, usec);
    auto adjusted = Clock::now();
    timer.adjust(TimeVal(0, 100000));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_TRUE(runUntil([&] { return handler.count == 1; }, 2.0));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - adjusted).count(), 0.095);
}

TEST_F(QDTimerTest, InfiniteTimerNeverExpires) {
    Expiries handler;
    QDTimer timer(TimeVal(-1, 0), &handler);
    EXPECT_TRUE(timer.isInfinite());
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    long sec = 0, usec = 50000;
    EXPECT_FALSE(loop().dispatch(sec, usec));
    EXPECT_EQ(handler.count, 0);
    timer.stop();
    EXPECT_EQ(timer.state(), QDTimer::IDLE);
}

TEST_F(QDTimerTest, DestroyingARunningTimerCancelsIt) {
    Expiries handler;
    {
        QDTimer timer(TimeVal(0, 1000), &handler);
        timer.start();
    }
    long sec = 0, usec = 30000;
    while (sec || usec) loop().dispatch(sec, usec);
    EXPECT_EQ(handler.count, 0);
}

TEST_F(QDTimerTest, WrongStatesAreFatal) {
    Expiries handler;
    QDTimer timer(TimeVal(1, 0), &handler);
    EXPECT_DEATH(timer.stop(), "QDTimer::stop\\(\\): not running");
    EXPECT_DEATH(timer.timerExpired(0, 0), "QDTimer::timerExpired\\(\\): no timer running");
    timer.start();
    EXPECT_DEATH(timer.start(), "QDTimer::start\\(\\): already being active");
    timer.stop();
}

}  // namespace
