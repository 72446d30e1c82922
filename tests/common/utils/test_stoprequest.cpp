#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/utils/stoprequest.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

class StopRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { withdrawStop(); }
    void TearDown() override { withdrawStop(); }
};

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2];
};

TEST_F(StopRequestTest, StrengthsOnlyGrow) {
    EXPECT_FALSE(stopRequested());
    EXPECT_FALSE(stopNow());
    requestStop(false);
    EXPECT_TRUE(stopRequested());
    EXPECT_FALSE(stopNow());
    requestStop(true);
    EXPECT_TRUE(stopNow());
    requestStop(false);
    EXPECT_TRUE(stopNow()) << "a stop between tasks weakened a stop now";
    withdrawStop();
    EXPECT_FALSE(stopRequested());
    EXPECT_FALSE(stopNow());
}

TEST_F(StopRequestTest, TheDescriptorIsReadableExactlyWhileAStopNowStands) {
    const int fd = stopDescriptor();
    ASSERT_GE(fd, 0);
    pollfd probe{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&probe, 1, 0), 0);
    requestStop(false);
    EXPECT_EQ(::poll(&probe, 1, 0), 0) << "a stop between tasks woke the waits";
    requestStop(true);
    EXPECT_EQ(::poll(&probe, 1, 0), 1);
    // Never drained by the waits: every later one sees it too.
    EXPECT_EQ(::poll(&probe, 1, 0), 1);
    withdrawStop();
    EXPECT_EQ(::poll(&probe, 1, 0), 0);
}

TEST_F(StopRequestTest, APollEndsWhenAStopNowComesDuringIt) {
    Pipe silent;
    std::thread asker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        requestStop(true);
    });
    pollfd watched{silent.fds[0], POLLIN, 0};
    errno = 0;
    EXPECT_EQ(pollUnlessStopped(&watched, 1, -1), -1);
    EXPECT_EQ(errno, ECANCELED);
    asker.join();
}

TEST_F(StopRequestTest, APollAfterTheRequestEndsAtOnce) {
    requestStop(true);
    Pipe ready;
    ASSERT_EQ(::write(ready.fds[1], "x", 1), 1);
    pollfd watched{ready.fds[0], POLLIN, 0};
    // Even with the caller's descriptor ready, the stop wins.
    EXPECT_EQ(pollUnlessStopped(&watched, 1, 10000), -1);
    EXPECT_EQ(errno, ECANCELED);
}

TEST_F(StopRequestTest, APollWithoutAStopAnswersAsPoll) {
    Pipe pipe;
    pollfd watched{pipe.fds[0], POLLIN, 0};
    EXPECT_EQ(pollUnlessStopped(&watched, 1, 0), 0);
    ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    EXPECT_EQ(pollUnlessStopped(&watched, 1, 0), 1);
    EXPECT_TRUE(watched.revents & POLLIN);
    requestStop(false);
    EXPECT_EQ(pollUnlessStopped(&watched, 1, 0), 1) << "a stop between tasks ended a wait";
}

TEST_F(StopRequestTest, ManyDescriptorsAreWatchedToo) {
    Pipe pipes[12];
    pollfd watched[12];
    for (int i = 0; i < 12; ++i) watched[i] = pollfd{pipes[i].fds[0], POLLIN, 0};
    ASSERT_EQ(::write(pipes[11].fds[1], "x", 1), 1);
    EXPECT_EQ(pollUnlessStopped(watched, 12, 1000), 1);
    EXPECT_TRUE(watched[11].revents & POLLIN);
    EXPECT_EQ(watched[0].revents, 0);
}

TEST_F(StopRequestTest, SleepsEndOnAStopNowOnly) {
    EXPECT_TRUE(sleepUnlessStopped(0));
    EXPECT_TRUE(sleepUnlessStopped(1));
    requestStop(false);
    EXPECT_TRUE(sleepUnlessStopped(1));
    std::thread asker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        requestStop(true);
    });
    // Far longer than the test may take: only the stop can end it.
    EXPECT_FALSE(sleepUnlessStopped(3600L * 1000));
    asker.join();
    EXPECT_FALSE(sleepUnlessStopped(0));
}

// A wait that the stop ends leaves the descriptor as it found it: another
// thread's wait on the descriptor itself (as the event loop's select
// watches it), begun earlier, ends too, and so does every later one.
TEST_F(StopRequestTest, AWaitThatTheStopEndsLeavesTheDescriptorToTheOthers) {
    const int fd = stopDescriptor();
    std::atomic<long> otherThread{0};
    int otherReady = -1;
    std::thread other([&] {
        otherThread.store(::syscall(SYS_gettid));
        pollfd watched{fd, POLLIN, 0};
        otherReady = ::poll(&watched, 1, kPeerWaitMs);
    });
    while (otherThread.load() == 0) std::this_thread::yield();
    WhenAsleep::waitUntilAsleep(otherThread.load());

    Pipe silent;
    pollfd watched{silent.fds[0], POLLIN, 0};
    {
        WhenAsleep stopper(stopNowAction());
        EXPECT_EQ(pollUnlessStopped(&watched, 1, -1), -1);
        EXPECT_EQ(errno, ECANCELED);
    }
    pollfd probe{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&probe, 1, 0), 1) << "the wait drained the stop descriptor";
    // Only a drained descriptor leaves the other thread asleep: this wakes
    // it then, so that the test ends (and fails) without waiting it out.
    if (::poll(&probe, 1, 0) != 1) requestStop(true);
    other.join();
    EXPECT_EQ(otherReady, 1) << "the earlier wait slept on after the stop";
}

std::atomic<int> userSignals{0};

void countUserSignal(int) {
    userSignals.fetch_add(1);
}

// A signal that is no stop (SIGUSR1 every 50 ms here) interrupts a wait
// without starting its limit over: a wait of 150 ms ends once 150 ms have
// passed in all, while the signals still come. With the limit started over
// at each signal it would end only after they stop, at 40 times the limit.
TEST_F(StopRequestTest, ASignalThatIsNoStopKeepsTheWaitsLimit) {
    const int kLimitMs = 150, kEveryMs = 50, kSignals = 40 * kLimitMs / kEveryMs;
    struct sigaction count, previous;
    std::memset(&count, 0, sizeof count);
    count.sa_handler = countUserSignal;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &count, &previous), 0);

    // Until a wait was interrupted at least once: on a busy machine the
    // first signal may come after the wait has ended.
    int interruptions = 0;
    for (int attempt = 0; attempt < 5 && interruptions == 0; ++attempt) {
        Pipe silent;
        pollfd watched{silent.fds[0], POLLIN, 0};
        const pthread_t waiter = ::pthread_self();
        const long waiterId = ::syscall(SYS_gettid);
        std::atomic<bool> waitEnded{false};
        std::atomic<int> sent{0};
        std::thread signaller([&] {
            WhenAsleep::waitUntilAsleep(waiterId);
            while (!waitEnded.load() && sent.load() < kSignals) {
                ::pthread_kill(waiter, SIGUSR1);
                sent.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
            }
        });
        userSignals.store(0);
        const auto start = std::chrono::steady_clock::now();
        const int ready = pollUnlessStopped(&watched, 1, kLimitMs);
        const auto waited = std::chrono::steady_clock::now() - start;
        interruptions = userSignals.load();
        const bool signalsStillCame = sent.load() < kSignals;
        waitEnded.store(true);
        signaller.join();

        EXPECT_EQ(ready, 0);
        // The deadline is reckoned in whole milliseconds.
        EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs - 1)) << "the wait ended early";
        EXPECT_TRUE(signalsStillCame) << "the wait outlasted " << kSignals << " signals";
    }
    EXPECT_GT(interruptions, 0) << "no signal came during the wait";
    ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
