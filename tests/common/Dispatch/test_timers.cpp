/*
 * Checks when timers fire and how they are cancelled. The queue tests hand expire() made-up times,
 * so they need no clock. The loop tests start real timers and let runUntil() or dispatch() wait
 * for them. Handlers append their name to a log or count their calls, and the tests read that
 * record afterwards.
 */
#include <string>

#include "common/Dispatch/expiryqueue.h"
#include "common/Dispatch/timermanager.h"
#include "loopfixture.h"

namespace {

struct NamedTimer : IOHandler {
    std::string name;
    std::string* log;
    NamedTimer(const char* n, std::string* l) : name(n), log(l) {}
    void timerExpired(long, long) override { *log += name; }
};

TEST(ExpiryQueue, TiesFollowTheInsertionRule) {
    struct Case {
        std::vector<std::pair<const char*, long>> inserts;
        const char* order;
    };
    // An entry that ties with the head goes directly behind it; a tie further down goes in front
    // of the entry it equals. So C lands between A and B in the second case, but before A in the
    // third, where X is the head.
    const Case cases[] = {
        {{{"A", 5}, {"B", 5}}, "AB"},
        {{{"A", 5}, {"B", 5}, {"C", 5}}, "ACB"},
        {{{"X", 3}, {"A", 5}, {"C", 5}}, "XCA"},
        {{{"A", 5}, {"B", 3}, {"C", 4}}, "BCA"},
    };
    for (const auto& c : cases) {
        std::string log;
        // The queue gets raw pointers. Growth of this vector moves only the unique_ptrs, so the
        // timers stay at their addresses.
        std::vector<std::unique_ptr<NamedTimer>> timers;
        ExpiryQueue queue;
        for (auto& insert : c.inserts) {
            timers.push_back(std::make_unique<NamedTimer>(insert.first, &log));
            queue.insert(timeval{insert.second, 0}, timers.back().get());
        }
        queue.expire(timeval{10, 0});
        EXPECT_EQ(log, c.order);
        EXPECT_TRUE(queue.empty());
    }
}

TEST(ExpiryQueue, EntryDueExactlyNowWaits) {
    std::string log;
    NamedTimer timer("A", &log);
    ExpiryQueue queue;
    queue.insert(timeval{5, 0}, &timer);
    queue.expire(timeval{5, 0});
    EXPECT_EQ(log, "");
    // An entry expires only when the time is past it: due at 5 s, it stays at {5, 0} and fires one
    // microsecond later.
    queue.expire(timeval{5, 1});
    EXPECT_EQ(log, "A");
}

TEST(TimePairs, SumAndDifferenceNormalise) {
    struct Case {
        timeval a, b, sum, difference;
    };
    // Microseconds carry or borrow a whole second: 3 s plus -200000 us gives {2, 800000}. With no
    // second to borrow from, {0, -5} keeps its negative part.
    const Case cases[] = {
        {{1, 800000}, {0, 300000}, {2, 100000}, {1, 500000}},
        {{3, 0}, {0, -200000}, {2, 800000}, {3, 200000}},
        {{0, 0}, {0, -5}, {0, -5}, {0, 5}},
        {{2, 100000}, {0, 300000}, {2, 400000}, {1, 800000}},
    };
    for (const auto& c : cases) {
        timeval s = timepair::sum(c.a, c.b), d = timepair::difference(c.a, c.b);
        EXPECT_EQ(s.tv_sec, c.sum.tv_sec);
        EXPECT_EQ(s.tv_usec, c.sum.tv_usec);
        EXPECT_EQ(d.tv_sec, c.difference.tv_sec);
        EXPECT_EQ(d.tv_usec, c.difference.tv_usec);
    }
}

using TimerTest = LoopTest;

TEST_F(TimerTest, StopTimerCancelsOnlyTheEarliestExpiry) {
    std::string log;
    NamedTimer timer("A", &log);
    loop().startTimer(0, 1000, &timer);
    loop().startTimer(0, 2000, &timer);
    loop().stopTimer(&timer);
    EXPECT_TRUE(runUntil([&] { return log == "A"; }, 1.0));
    // Gives a second expiry 20 ms to show up; it would turn the log into AA.
    long sec = 0, usec = 20000;
    loop().dispatch(sec, usec);
    EXPECT_EQ(log, "A");
}

// Restarts itself from its own callback a few times.
struct Rearming : IOHandler {
    Dispatcher* loop;
    int fired = 0;
    std::vector<int> passOfFiring;
    int* pass;
    void timerExpired(long, long) override {
        ++fired;
        passOfFiring.push_back(*pass);
        // Stops after three firings, each noted with the pass it ran in.
        if (fired < 3) loop->startTimer(0, 0, this);
    }
};

TEST_F(TimerTest, ZeroTimerStartedFromACallbackRunsInALaterPass) {
    int pass = 0;
    Rearming timer;
    timer.loop = &loop();
    timer.pass = &pass;
    loop().startTimer(0, 0, &timer);
    while (timer.fired < 3 && pass < 100 && !hung()) {
        ++pass;
        // Set afresh for each pass, because dispatch() changes both to the time left.
        long sec = 0, usec = 100000;
        loop().dispatch(sec, usec);
    }
    ASSERT_FALSE(hung()) << "a pass waited with a zero timer due, in pass " << pass;
    // Must end the test on failure: the lines below index passOfFiring up to 2.
    ASSERT_EQ(timer.fired, 3);
    EXPECT_LT(timer.passOfFiring[0], timer.passOfFiring[1]);
    EXPECT_LT(timer.passOfFiring[1], timer.passOfFiring[2]);
}

struct CountingUser : TimerUser {
    int fired = 0;
    void timerExpired(long, long) override { ++fired; }
};

TEST_F(TimerTest, TimerManagerCancelsAllExpiriesOfOneUser) {
    CountingUser one, other;
    TimerManager* manager = TimerManager::instance();
    // One real firing first, so that a count still at 1 in the end shows that none of the three
    // later expiries ran.
    manager->startTimer(0, 1, &one);
    ASSERT_TRUE(runUntil([&] { return one.fired == 1; }, 1.0))
        << "a timer of one microsecond did not fire within the second";
    for (int i = 0; i < 3; ++i) manager->startTimer(0, 20000, &one);
    // Same delay as the cancelled timers, so its firing shows that their time has come too.
    manager->startTimer(0, 20000, &other);
    EXPECT_EQ(manager->pending(&one), 3);
    manager->stopTimer(&one);
    EXPECT_EQ(manager->pending(&one), 0);
    EXPECT_TRUE(runUntil([&] { return other.fired == 1; }, 1.0))
        << "the other user's timer did not fire";
    long sec = 0, usec = 50000;
    loop().dispatch(sec, usec);
    EXPECT_EQ(one.fired, 1);
    EXPECT_EQ(manager->pending(&other), 0);
}

}  // namespace
