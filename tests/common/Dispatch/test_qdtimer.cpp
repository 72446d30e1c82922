#include <sys/resource.h>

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
    EXPECT_TRUE(runUntil([&] { return handler.count == 1; }, 1.0));
    EXPECT_EQ(handler.last, &timer);
    EXPECT_EQ(timer.state(), QDTimer::IDLE);
}

// A zero interval is due at once: the loop never goes to sleep for it. A
// sleeping wait is a voluntary context switch of the thread; a thousand
// zero timers, each started just before the passes that run it, make next
// to none.
TEST_F(QDTimerTest, ZeroIntervalNeverPutsTheLoopToSleep) {
    Expiries handler;
    QDTimer timer(TimeVal(0, 0), &handler);
    rusage before{}, after{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    for (int round = 1; round <= 1000; ++round) {
        timer.start();
        for (int pass = 0; pass < 1000000 && handler.count < round; ++pass) loop().dispatch();
        ASSERT_EQ(handler.count, round);
    }
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20);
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
