/*
 * Runs UNIXSocket on real sockets: connecting, listening, accepting, the retry rule and the calls
 * that end the process. A missing path fails at once, whereas a refused connection is tried again
 * after a pause, up to three attempts in all, unless a stop is requested. Each test works in a
 * temporary directory of its own, and any stop request is withdrawn before and after it. Where
 * time matters, a steady clock is read around the call and compared with wide margins.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/utils/unixsocket.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

// The Python peer of these tests, run as PeerProcess::python({"-S", kSocketPeer, mode...}).
const char* const kSocketPeer = QD_SOURCE_DIR "/tests/common/utils/socketpeer.py";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class UNIXSocketTest : public testing::Test {
  protected:
    void SetUp() override {
        withdrawStop();
        char pattern[] = "/tmp/qd_unix_XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern has to be a writable array; dir_
        // keeps its own copy of the result.
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override {
        withdrawStop();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // A socket file that exists but where nobody listens.
    void bindWithoutListening(const std::string& where) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed first, because copy adds no terminating null; the bytes after the path supply it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        where.copy(address.sun_path, where.size());
        // bind creates the file, and closing the descriptor does not remove it, so a later connect
        // finds the path but is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    std::string dir_;
};

}  // namespace

TEST_F(UNIXSocketTest, SocketPairEndsCarryBytes) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    UNIXSocket one, other;
    one.attach(fds[0]);
    other.attach(fds[1]);
    EXPECT_EQ(one.write("posted", 6), 6);
    char buffer[16];
    EXPECT_EQ(other.read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "posted");
}

TEST_F(UNIXSocketTest, ListenReplacesAStaleFileAndAcceptsAConnection) {
    std::string where = path("listen.sock");
    bindWithoutListening(where);
    UNIXSocket listener;
    ASSERT_TRUE(listener.listen(where.c_str())) << listener.error();
    EXPECT_TRUE(listener.isListening());

    // The kernel queues the connection on the listening socket, so the client can connect before
    // accept is called and one thread is enough.
    UNIXSocket client(where.c_str());
    ASSERT_TRUE(client.valid());
    SmartPtr<Socket> accepted;
    ASSERT_TRUE(listener.accept(accepted));
    EXPECT_EQ(client.write("hi", 2), 2);
    char buffer[4];
    EXPECT_EQ(accepted->read(buffer, sizeof buffer), 2);
    EXPECT_TRUE(listener.close());

    struct stat status;
    EXPECT_EQ(::stat(where.c_str(), &status), 0) << "the socket file stays after close";
}

TEST_F(UNIXSocketTest, ConnectToAMissingPathFailsAtOnce) {
    auto start = Clock::now();
    UNIXSocket client(path("missing").c_str());
    EXPECT_FALSE(client.valid());
    EXPECT_EQ(client.error(), ENOENT);
    EXPECT_LT(secondsSince(start), 1.5);  // no retry: those wait a second each
}

TEST_F(UNIXSocketTest, ConnectWhereNobodyListensRetriesTwiceThenGivesUp) {
    std::string where = path("dead.sock");
    bindWithoutListening(where);
    auto start = Clock::now();
    UNIXSocket client(where.c_str());
    double waited = secondsSince(start);
    EXPECT_FALSE(client.valid());
    EXPECT_EQ(client.error(), ECONNREFUSED);
    // Three attempts have two pauses of about one second between them, hence close to two seconds;
    // the upper limit leaves room for a slow machine.
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 10.0);
}

// The pause between two attempts is a wait as well.
TEST_F(UNIXSocketTest, AStopNowEndsThePauseBeforeARetry) {
    std::string where = path("stopped.sock");
    bindWithoutListening(where);
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        UNIXSocket client;
        EXPECT_FALSE(callStopped(moment, [&] { return client.connect(where.c_str()); }));
        // The error is the stop's own, not the ECONNREFUSED that a full run of attempts ends with.
        EXPECT_EQ(client.error(), ECANCELED);
    }
}

TEST_F(UNIXSocketTest, ConnectSucceedsOnARetryWhenTheListenerComesUpLate) {
    std::string where = path("late.sock");
    bindWithoutListening(where);
    // The listener replaces the dead socket file half a second after the
    // first attempt, then echoes one message.
    std::thread listener([where] {
        // The attempt at 0 s is refused, the listener appears at 0.5 s, and the attempt at about 1
        // s connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        UNIXSocket server;
        if (!server.listen(where.c_str())) return;
        SmartPtr<Socket> accepted;
        if (!server.accept(accepted)) return;
        char buffer[16];
        int n = accepted->read(buffer, sizeof buffer);
        if (n > 0) accepted->write(buffer, n);
    });
    UNIXSocket client;
    auto start = Clock::now();
    bool connected = client.connect(where.c_str());
    double waited = secondsSince(start);
    if (connected) {
        EXPECT_EQ(client.write("echo me", 7), 7);
        char buffer[16];
        EXPECT_EQ(client.read(buffer, sizeof buffer), 7);
        EXPECT_EQ(std::string(buffer, 7), "echo me");
    }
    // Joined before the assertion, because a failed ASSERT_TRUE leaves the function, and
    // destroying a thread that is still joinable terminates the program.
    listener.join();
    ASSERT_TRUE(connected) << client.error();
    EXPECT_GE(waited, 0.9) << "connected on the second attempt";
}

TEST_F(UNIXSocketTest, ConnectsToAPythonListener) {
    std::string where = path("python.sock");
    PeerProcess peer(PeerProcess::python({"-S", kSocketPeer, "unixecho", where, "0"}));
    EXPECT_EQ(peer.readLine(), "ready");
    UNIXSocket client;
    // The peer may still be starting: connect retries while the path is
    // missing are the test's, refusals are the socket's own.
    for (int i = 0; i < 300 && !client.connect(where.c_str()); ++i) ::usleep(100000);
    ASSERT_TRUE(client.valid()) << client.error();
    EXPECT_EQ(client.write("echo me", 7), 7);
    char buffer[16];
    EXPECT_EQ(client.read(buffer, sizeof buffer), 7);
    EXPECT_EQ(std::string(buffer, 7), "echo me");
}

TEST_F(UNIXSocketTest, PathsOfUpTo102CharactersAreAccepted) {
    std::string where = dir_ + "/";
    where += std::string(size_t(UNIXSocket::kMaxPath) - where.size(), 'p');
    // The directory and its slash take 20 characters, so 82 letters are added to reach the limit
    // of 102.
    ASSERT_EQ(where.size(), 102u);
    UNIXSocket listener;
    EXPECT_TRUE(listener.listen(where.c_str()));
    UNIXSocket client(where.c_str());
    EXPECT_TRUE(client.valid());

    std::string tooLong = where + "q";
    // Both calls end the process, so EXPECT_DEATH runs them in a child process and matches the
    // message on its stderr.
    EXPECT_DEATH(UNIXSocket().connect(tooLong.c_str()), "UNIXSocket::connect\\(\\): path too long");
    EXPECT_DEATH(UNIXSocket().listen(tooLong.c_str()), "UNIXSocket::listen\\(\\): path too long");
}

TEST_F(UNIXSocketTest, DescriptorPassingIsFatal) {
    EXPECT_DEATH(UNIXSocket().sendFd(0), "UNIXSocket::sendFd\\(\\): not using a file number yet");
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // With a descriptor attached, the check for a missing one passes, and the refusal to pass
    // descriptors shows instead.
    UNIXSocket end(fds[0]);
    ::close(fds[1]);
    EXPECT_DEATH(end.sendFd(0), "UNIXSocket::sendFd\\(\\): operation not supported");
    int fd;
    EXPECT_DEATH(end.recvFd(fd), "UNIXSocket::recvFd\\(\\): operation not supported");
}
