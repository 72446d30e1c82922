#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "tools/upload/samestop.h"

namespace {

constexpr long long kWindow = SameStopWindow::kWindowMs;

// A later stop signal, at some time after the first one (taken at 1000 ms
// of the clock), and whether it is a second stop.
struct LaterSignal {
    const char* name;
    long long afterFirstMs;
    bool secondStop;
};

void PrintTo(const LaterSignal& row, std::ostream* out) {
    *out << row.name;
}

class SameStopWindowCases : public testing::TestWithParam<LaterSignal> {};

INSTANTIATE_TEST_SUITE_P(
    Gaps, SameStopWindowCases,
    testing::Values(LaterSignal{"AtTheSameMoment", 0, false},
                    // Taken on another thread that read the clock first.
                    LaterSignal{"ReadBeforeTheFirst", -3, false},
                    // timeout's two, a closed terminal's two SIGHUPs.
                    LaterSignal{"AMillisecondLater", 1, false},
                    LaterSignal{"ATenthOfASecondLater", 100, false},
                    LaterSignal{"AtTheWindowsLastMillisecond", kWindow - 1, false},
                    LaterSignal{"AtTheWindowsEnd", kWindow, true},
                    LaterSignal{"JustPastTheWindow", kWindow + 1, true},
                    // A user's second Ctrl-C or kill.
                    LaterSignal{"AFifthOfASecondLater", 200, true},
                    LaterSignal{"AnHourLater", 3600 * 1000LL, true}),
    [](const testing::TestParamInfo<LaterSignal>& info) { return std::string(info.param.name); });

TEST_P(SameStopWindowCases, TheFirstIsNoSecondStopAndALaterOneIsOneAfterTheWindow) {
    SameStopWindow window;
    EXPECT_FALSE(window.isSecondStop(1000));
    EXPECT_EQ(window.isSecondStop(1000 + GetParam().afterFirstMs), GetParam().secondStop);
}

// The window is one act's: it opens at the first signal and is not pushed
// on by those within it, so that signals that keep coming (a user
// pressing Ctrl-C again and again) still make a second stop.
TEST(SameStopWindow, OpensAtTheFirstSignalOnly) {
    SameStopWindow window;
    EXPECT_FALSE(window.isSecondStop(0));
    EXPECT_FALSE(window.isSecondStop(kWindow / 2));
    EXPECT_FALSE(window.isSecondStop(kWindow - 1));
    EXPECT_TRUE(window.isSecondStop(kWindow));
    // Every later one is a second stop too.
    EXPECT_TRUE(window.isSecondStop(kWindow + 1));
    EXPECT_TRUE(window.isSecondStop(10 * kWindow));
}

// Two signals taken at the same moment on two threads are one stop,
// whichever thread counts first.
TEST(SameStopWindow, TwoSignalsAtOnceOnTwoThreadsAreOneStop) {
    for (int round = 0; round < 200; ++round) {
        SameStopWindow window;
        std::atomic<int> secondStops{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                if (window.isSecondStop(5000)) ++secondStops;
            });
        go.store(true);
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(secondStops.load(), 0) << "round " << round;
    }
}

}  // namespace
