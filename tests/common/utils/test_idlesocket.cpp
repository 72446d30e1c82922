// The TCP connection whose waits end after the shared inactivity limit, and
// whose connect ends after the opening's.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/utils/idlesocket.h"
#include "common/utils/idletimeout.h"
#include "common/utils/verbose.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

// A connected IdleLimitSocket and the peer's end of the connection.
class IdleSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv(IDLE_TIMEOUT_SETTING);
        int port = 0;
        listener_ = listenLoopback(port);
        ASSERT_GE(listener_, 0);
        port_ = port;
        newConnection();
    }
    // A new connection in place of the one before.
    void newConnection() {
        if (peer_ >= 0) close(peer_);
        socket_ = new IdleLimitSocket("127.0.0.1", port_);
        ASSERT_TRUE(socket_->valid());
        peer_ = acceptWithin(listener_);
        ASSERT_GE(peer_, 0);
    }
    void TearDown() override {
        unsetenv(IDLE_TIMEOUT_SETTING);
        if (peer_ >= 0) close(peer_);
        if (listener_ >= 0) close(listener_);
    }
    void peerSends(const std::string& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    int listener_ = -1;
    int port_ = 0;
    int peer_ = -1;
    IdleLimitSocketPtr socket_;
};

// A connect without a time-out of its own is given the opening's limit (20 s,
// or the inactivity limit when shorter), as its verbose line tells; one of
// its own keeps it.
TEST_F(IdleSocketTest, AConnectWithoutATimeOutOfItsOwnIsGivenTheOpeningLimit) {
    const struct {
        const char* setting;  // nullptr: unset
        unsigned long timeout;
        int applied;
    } cases[] = {
        {nullptr, 0, 20}, {"21", 0, 20},     {"20", 0, 20}, {"19", 0, 19},
        {"1", 0, 1},      {nullptr, 45, 45}, {"1", 45, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + ", " +
                     std::to_string(c.timeout));
        if (c.setting)
            setenv(IDLE_TIMEOUT_SETTING, c.setting, 1);
        else
            unsetenv(IDLE_TIMEOUT_SETTING);
        verboseFlag = 1;
        testing::internal::CaptureStderr();
        IdleLimitSocket connecting;
        const bool connected = connecting.connectWithin("127.0.0.1", port_, c.timeout);
        const std::string lines = testing::internal::GetCapturedStderr();
        verboseFlag = 0;
        EXPECT_TRUE(connected) << connecting.error();
        EXPECT_NE(lines.find("applying timeout of " + std::to_string(c.applied) + " secs\n"),
                  std::string::npos)
            << lines;
        const int accepted = acceptWithin(listener_);
        EXPECT_GE(accepted, 0);
        if (accepted >= 0) close(accepted);
    }
}

// A connect that hears nothing back ends with ETIMEDOUT once that limit is
// out, not after the system's minutes.
TEST_F(IdleSocketTest, AConnectNothingAnswersEndsAfterTheOpeningLimit) {
    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    setenv(IDLE_TIMEOUT_SETTING, "1", 1);
    const auto start = std::chrono::steady_clock::now();
    IdleLimitSocket connecting;
    EXPECT_FALSE(connecting.connectWithin("127.0.0.1", unanswered.port(), 0));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(connecting.error(), ETIMEDOUT);
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 20.0);
}

TEST_F(IdleSocketTest, ReadsAndWritesOnABlockingOrNonBlockingDescriptor) {
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        ASSERT_TRUE(socket_->blocking(blocking));
        ASSERT_EQ(socket_->write("ping", 4), 4);
        char got[8] = {};
        ASSERT_EQ(::recv(peer_, got, sizeof got, 0), 4);
        EXPECT_EQ(std::string(got, 4), "ping");
        peerSends("pong");
        ASSERT_EQ(socket_->read(got, sizeof got), 4);
        EXPECT_EQ(std::string(got, 4), "pong");
    }
}

// The limit is read at every wait: one lowered after a prompt exchange ends
// the next wait on a silent peer, in either mode.
TEST_F(IdleSocketTest, ALoweredLimitEndsTheNextWaitOnASilentPeer) {
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        ASSERT_TRUE(socket_->blocking(blocking));
        setenv(IDLE_TIMEOUT_SETTING, "600", 1);
        peerSends("x");
        char byte = 0;
        ASSERT_EQ(socket_->read(&byte, 1), 1);
        setenv(IDLE_TIMEOUT_SETTING, "1", 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(socket_->read(&byte, 1), -1);
        EXPECT_EQ(socket_->error(), ETIMEDOUT);
        // The whole second: the limit is given in seconds.
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  1.0);
    }
}

// The limit is on silence, not on the exchange: a peer that sends a byte
// every quarter of a second is read for twice the limit, in either mode.
TEST_F(IdleSocketTest, APeerThatKeepsSendingSlowlyIsNeverCutOff) {
    setenv(IDLE_TIMEOUT_SETTING, "1", 1);
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        ASSERT_TRUE(socket_->blocking(blocking));
        const int peer = peer_;
        std::thread slow([peer] {
            for (int i = 0; i < 8; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                (void)!::send(peer, "s", 1, MSG_NOSIGNAL);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        int got = 0;
        char byte = 0;
        while (got < 8 && socket_->read(&byte, 1) == 1) ++got;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slow.join();
        EXPECT_EQ(got, 8) << "error " << socket_->error();
        EXPECT_GE(seconds, 1.5) << "the exchange outlasted the limit";
    }
}

TEST_F(IdleSocketTest, AWriteToAPeerThatStopsReadingEndsAfterTheLimit) {
    setenv(IDLE_TIMEOUT_SETTING, "1", 1);
    const std::string block(1 << 20, 'w');
    int result = 0;
    // The socket buffers fill within a few blocks; then the limit ends it.
    for (int i = 0; i < 256 && result >= 0; ++i)
        result = socket_->write(block.data(), int(block.size()));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(socket_->error(), ETIMEDOUT);
    EXPECT_LT(socket_->written(), int(block.size()));
}

TEST_F(IdleSocketTest, IdleAndOpenOnlyWhileNothingWaitsAndThePeerStays) {
    EXPECT_TRUE(socket_->idleAndOpen());
    // A waiting byte makes the connection unusable, and is not taken.
    peerSends("s");
    pollfd p{socket_->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_FALSE(socket_->idleAndOpen());
    char byte = 0;
    ASSERT_EQ(socket_->read(&byte, 1), 1);
    EXPECT_EQ(byte, 's');
    EXPECT_TRUE(socket_->idleAndOpen());
    // So does the peer's end of the stream.
    close(peer_);
    peer_ = -1;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_FALSE(socket_->idleAndOpen());
    EXPECT_TRUE(socket_->blocking(true) && socket_->isBlocking());
}

// A stop now ends a wait on the silent peer at once with ECANCELED, in
// either mode, whether it came before the wait or during it; a stop between
// tasks lets the wait go on to the peer's answer. A stop now gives the
// connection up (its reads are cut for good): each case has its own.
class IdleSocketStopTest : public IdleSocketTest {
  protected:
    void SetUp() override {
        withdrawStop();
        IdleSocketTest::SetUp();
    }
    void TearDown() override {
        IdleSocketTest::TearDown();
        withdrawStop();
    }
    // Writes until a write fails; its result.
    int writeUntilFailure() {
        const std::string block(1 << 20, 'w');
        int result = 0;
        for (int i = 0; i < 256 && result >= 0; ++i)
            result = socket_->write(block.data(), int(block.size()));
        return result;
    }
};

TEST_F(IdleSocketStopTest, AStopNowEndsReadsAndWrites) {
    for (const bool blocking : {true, false}) {
        for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
            SCOPED_TRACE(std::string(blocking ? "blocking, " : "non-blocking, ") +
                         momentName(moment));
            withdrawStop();
            newConnection();
            ASSERT_TRUE(socket_->blocking(blocking));
            char byte = 0;
            EXPECT_EQ(callStopped(moment, [&] { return socket_->read(&byte, 1); }), -1);
            EXPECT_EQ(socket_->error(), ECANCELED);
            withdrawStop();
            EXPECT_EQ(callStopped(moment, [&] { return writeUntilFailure(); }), -1);
            EXPECT_EQ(socket_->error(), ECANCELED);
        }
    }
}

TEST_F(IdleSocketStopTest, AStopBetweenTasksLetsTheWaitGoOn) {
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        withdrawStop();
        ASSERT_TRUE(socket_->blocking(blocking));
        WhenAsleep peer([&] {
            requestStop(false);
            peerSends("a");
        });
        char byte = 0;
        EXPECT_EQ(socket_->read(&byte, 1), 1);
        EXPECT_EQ(byte, 'a');
    }
}

TEST_F(IdleSocketStopTest, AStopNowEndsTheConnect) {
    FullListenQueue queue;
    ASSERT_GT(queue.port(), 0);
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        IdleLimitSocket connecting;
        EXPECT_FALSE(callStopped(
            moment, [&] { return connecting.connectWithin("127.0.0.1", queue.port(), 0); }));
        EXPECT_EQ(connecting.error(), ECANCELED);
    }
}

}  // namespace
