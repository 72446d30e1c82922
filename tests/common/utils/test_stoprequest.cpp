#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/utils/stoprequest.h"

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

}  // namespace
