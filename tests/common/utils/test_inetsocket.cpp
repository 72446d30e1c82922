/*
 * Drives the TCP socket class over real loopback connections: connecting with and without a time
 * limit, listening and accepting, reading and writing under interruptions, and ending a connect
 * through a stop request. Peers are child processes running a Python script, or a second socket in
 * the same thread, which works because the kernel completes a loopback connection before anyone
 * accepts it. Another group checks the report that a connect leaves behind, with its resolved
 * addresses and its tries, and the failure text made from it. Lookups of names that must resolve
 * run in a child process with a hosts file of its own, so that the machine's setup has no say.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <string>
#include <thread>

#include "common/utils/inetsocket.h"
#include "common/utils/interrupter.h"
#include "common/utils/verbose.h"
#include "support/isolatednames.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

// The Python peer of these tests, run as PeerProcess::python({"-S", kSocketPeer, mode...}).
const char* const kSocketPeer = QD_SOURCE_DIR "/tests/common/utils/socketpeer.py";

using Clock = std::chrono::steady_clock;

// The steady clock cannot be set back or forward, so a change of the system time does not disturb
// the limits checked with it.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port on 127.0.0.1 where nobody listens.
int unusedPort() {
    // Port 0 lets the kernel choose a free port, whose number is read back while the probe still
    // holds it.
    INETSocket probe;
    EXPECT_TRUE(probe.listen(INETAddress("127.0.0.1", 0)));
    return probe.port();
}

// A closed connection and a failed read both end the loop, so callers compare the text to notice a
// loss. The bound of 10000 reads keeps a peer that never stops from hanging the test.
std::string readUntilClosed(Socket& socket) {
    std::string all;
    char buffer[4096];
    for (int i = 0; i < 10000; ++i) {
        int n = socket.read(buffer, sizeof buffer);
        if (n <= 0) break;
        all.append(buffer, size_t(n));
    }
    return all;
}

}  // namespace

// Echo through a socket connected to host, with and without a time limit.
void connectsToALoopbackPeer(const char* host) {
    for (unsigned long timeout : {0ul, 5ul}) {
        PeerProcess peer(PeerProcess::python({"-S", kSocketPeer, "echo"}));
        // The peer reports its port itself, so the connect below cannot come before it is
        // listening.
        int port = peer.readPort();
        ASSERT_GT(port, 0);
        INETSocket socket(host, port, timeout);
        ASSERT_TRUE(socket.valid()) << host << " " << timeout << " errno " << socket.error();
        // The socket must be blocking after a connect with a limit as well as after one without.
        // The first check asks the object, the second the descriptor, and the two must agree.
        EXPECT_TRUE(socket.isBlocking());
        EXPECT_EQ(getBlocking(socket.fd()), 1);
        EXPECT_EQ(socket.write("ping", 4), 4);
        char buffer[8];
        EXPECT_EQ(socket.read(buffer, sizeof buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "ping");

        // The far address must carry the peer's port; the near one has a port that the kernel
        // picked, so it is only known to be nonzero and to match port().
        INETAddress that, self;
        EXPECT_TRUE(socket.thatAddress(that));
        EXPECT_EQ(std::string(that.host()), "127.0.0.1");
        EXPECT_EQ(that.port(), port);
        EXPECT_TRUE(socket.thisAddress(self));
        EXPECT_EQ(socket.port(), self.port());
        EXPECT_NE(self.port(), 0);
    }
}

// The tests of INETSocketNamesChild look names up in a hosts file of their
// own (kIsolatedHosts), without the machine's files or a resolver.
TEST(INETSocketTest, NameLookups) {
    // The result is that of the child run, 0 when its tests passed. In an ordinary run the
    // INETSocketNamesChild tests skip themselves, so a failure among them shows up here.
    EXPECT_EQ(runWithIsolatedNames("INETSocketNamesChild.*"), 0);
}

TEST(INETSocketNamesChild, ConnectsToALoopbackPeerByName) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by INETSocketTest.NameLookups";
    connectsToALoopbackPeer("localhost");
}

TEST(INETSocketTest, ConnectsToALoopbackPeerByAddress) {
    connectsToALoopbackPeer("127.0.0.1");
}

TEST(INETSocketNamesChild, VerboseLinesOfAFailedNameLookUp) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by INETSocketTest.NameLookups";
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    INETSocket socket("no-such-host.invalid", 80, 1);
    std::string errors = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    EXPECT_FALSE(socket.valid());
    // The two lines show the order of work: the host is first tried as a dotted address, and only
    // when that fails is it looked up as a name.
    EXPECT_EQ(errors,
              "INETAddress::INETAddress(const char*,int): ::inet_addr() failed\n"
              "INETSocket::connect(): no such host\n");
}

TEST(INETSocketTest, RefusedConnectFailsAtOnce) {
    int port = unusedPort();
    for (unsigned long timeout : {0ul, 5ul}) {
        auto start = Clock::now();
        INETSocket socket("127.0.0.1", port, timeout);
        EXPECT_FALSE(socket.valid());
        // Either error is accepted for a refused connect, with and without a limit.
        EXPECT_TRUE(socket.error() == ECONNREFUSED || socket.error() == ENOTCONN) << socket.error();
        EXPECT_LT(secondsSince(start), 4.0);  // not the 5-second limit
    }
}

TEST(INETSocketTest, ConnectTimesOutWhenTheListenQueueIsFull) {
    FullListenQueue queue;
    const int port = queue.port();
    ASSERT_GT(port, 0);
    auto start = Clock::now();
    // The limit is 2 s. The lower bound of 1.9 s allows for a little rounding in the clocks, and
    // the upper one is wide enough for a loaded machine.
    INETSocket socket(INETAddress("127.0.0.1", port), 2);
    double waited = secondsSince(start);
    EXPECT_FALSE(socket.valid());
    EXPECT_EQ(socket.error(), ETIMEDOUT);
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 10.0);
}

// The line of a failed connect names the peer and the fault; a connect
// that heard nothing back names the time it was given, where it had one.
TEST(INETSocketTest, ConnectFailureTextSaysWhatWentWrong) {
    const std::string at = "localhost port 4192";
    // The limit appears only in the text of a time-out, and a limit of 0 leaves out the "within"
    // part. An error of 0 without noAddress gives the bare line, as there is no cause to name.
    const struct {
        int error;
        bool noAddress;
        int limitSeconds;
        const char* text;
    } cases[] = {
        {0, true, 20, "no connection to localhost port 4192: the host name gives no address"},
        {ECONNREFUSED, false, 20,
         "the connection to localhost port 4192 was refused: nothing listens there"},
        {ETIMEDOUT, false, 20,
         "nothing answered the connection to localhost port 4192 within 20 s: a firewall may "
         "drop its packets"},
        {ETIMEDOUT, false, 1,
         "nothing answered the connection to localhost port 4192 within 1 s: a firewall may "
         "drop its packets"},
        {ETIMEDOUT, false, 0,
         "nothing answered the connection to localhost port 4192: a firewall may drop its "
         "packets"},
        {EHOSTUNREACH, false, 20, "no connection to localhost port 4192: No route to host"},
        {0, false, 20, "no connection to localhost port 4192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " " + std::to_string(c.limitSeconds));
        EXPECT_EQ(connectFailureText(at, c.error, c.noAddress, c.limitSeconds), c.text);
    }
    // A longer name of the peer stands as it is given.
    EXPECT_EQ(connectFailureText("the proxy at 127.0.0.1 port 3128", ETIMEDOUT, false, 2),
              "nothing answered the connection to the proxy at 127.0.0.1 port 3128 within 2 s: "
              "a firewall may drop its packets");
}

class INETSocketStopTest : public StopFixture {};

// A connect that hears nothing back waits until its time-out, the system's
// when it has none: a stop now ends either at once.
TEST_F(INETSocketStopTest, AStopNowEndsAConnectWithOrWithoutTimeOut) {
    FullListenQueue queue;
    ASSERT_GT(queue.port(), 0);
    // With 600 s the time-out cannot come up during the test, so an early end can only be the work
    // of the stop.
    for (const unsigned long timeout : {0ul, 600ul}) {
        for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
            SCOPED_TRACE(std::to_string(timeout) + " s, " + momentName(moment));
            // A stop stays requested until it is withdrawn, so the one from the round before would
            // otherwise end this connect too and hide the difference between the two moments.
            withdrawStop();
            INETSocket socket;
            EXPECT_FALSE(callStopped(moment, [&] {
                return socket.connect(INETAddress("127.0.0.1", queue.port()), timeout);
            }));
            EXPECT_FALSE(socket.valid());
            EXPECT_EQ(socket.error(), ECANCELED);
        }
    }
}

// A stop now that came first reaches no peer: a listener that would take
// the connection at once sees none.
TEST_F(INETSocketStopTest, AStopNowBeforeTheConnectReachesNoPeer) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The length is passed by value to bind() but is both input and output for getsockname(),
    // which fills in the port that the kernel chose for port 0.
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    requestStop(true);
    INETSocket socket;
    EXPECT_FALSE(socket.connect(INETAddress("127.0.0.1", port), 5));
    EXPECT_EQ(socket.error(), ECANCELED);
    // A finished connection waiting in the listen queue makes the listener readable, even though
    // nobody calls accept(). A poll with no waiting time therefore tells whether the connect got
    // through.
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the stopped connect reached the listener";
    withdrawStop();
    // The same connect without the stop is taken at once.
    INETSocket connected(INETAddress("127.0.0.1", port), 5);
    EXPECT_TRUE(connected.valid());
    // The same pollfd serves again, since poll() writes its result afresh at each call. This is
    // the counter-check: without it the 0 above might only mean that the listener never shows a
    // connection.
    EXPECT_EQ(::poll(&pending, 1, 5000), 1);
    ::close(listener);
}

TEST_F(INETSocketStopTest, AStopBetweenTasksLetsTheConnectRunToItsTimeOut) {
    FullListenQueue queue;
    ASSERT_GT(queue.port(), 0);
    // The stop is requested before the connect and stays pending through it. The error must still
    // be the time-out after 1 s, not ECANCELED.
    requestStop(false);
    INETSocket socket(INETAddress("127.0.0.1", queue.port()), 1);
    EXPECT_FALSE(socket.valid());
    EXPECT_EQ(socket.error(), ETIMEDOUT);
}

TEST(INETSocketTest, HostWithWhiteSpaceIsRefusedWithoutLookUp) {
    for (const char* host : {"my host", "tab\there", "line\nend"}) {
        INETSocket socket(host, 80, 1);
        EXPECT_FALSE(socket.valid());
        // EFAULT marks the refusal of the host text itself, apart from the errors that a real
        // connect attempt leaves.
        EXPECT_EQ(socket.error(), EFAULT) << host;
    }
}

// A host resolved before connects, and fails, as its name does: each
// connect's report holds its own tries alone.
TEST(INETSocketTest, AResolvedHostConnectsAsTheHostItself) {
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    ConnectReport resolved = resolveHost("127.0.0.1", listener.port());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        INETSocket socket;
        ASSERT_TRUE(socket.connect(resolved, 5)) << connectFailureText("", socket.connectReport());
        ASSERT_EQ(socket.connectReport().tries.size(), 1u);
        EXPECT_EQ(socket.connectReport().tries[0].error, 0);
        // The second round starts from a report that already holds a try. If connect() added to
        // the old list instead of starting a new one, the size check would find 2.
        resolved = socket.connectReport();  // with a try of its own
    }
    // These hosts give no address to connect to, so the way through the constructor and the way
    // through a resolved report must fail with the same error and the same text.
    for (const char* host : {"::1", " localhost", ""}) {
        SCOPED_TRACE(host);
        INETSocket byName(host, listener.port(), 5);
        INETSocket byReport;
        EXPECT_FALSE(byReport.connect(resolveHost(host, listener.port()), 5));
        EXPECT_FALSE(byName.valid());
        EXPECT_EQ(byReport.error(), byName.error());
        EXPECT_EQ(connectFailureText("", byReport.connectReport()),
                  connectFailureText("", byName.connectReport()));
    }
}

TEST(INETSocketTest, AcceptsAPeerAndTellsItsAddress) {
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    EXPECT_TRUE(listener.isListening());
    int port = listener.port();
    PeerProcess peer(PeerProcess::python(
        {"-S", kSocketPeer, "connect", std::to_string(port), "hello from python"}));
    // Waiting for this line makes sure that the peer has started before accept() is called.
    EXPECT_EQ(peer.readLine(), "ready");

    SmartPtr<INETSocket> accepted;
    INETAddress from;
    ASSERT_TRUE(listener.accept(accepted, from));
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(std::string(from.host()), "127.0.0.1");
    EXPECT_TRUE(*accepted->thatAddress() == from);
    EXPECT_EQ(accepted->thisAddress()->port(), port);
    // The peer ends only its sending side here: the read comes to the end of the data, yet the
    // eight bytes written next still reach it.
    EXPECT_EQ(readUntilClosed(*accepted), "hello from python");
    EXPECT_EQ(accepted->write("and back", 8), 8);
    EXPECT_TRUE(accepted->close());
    EXPECT_EQ(peer.readLine(), "and back");
}

TEST(INETSocketTest, AcceptFormsWithPlainSocketAndDescriptor) {
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    INETAddress target("127.0.0.1", listener.port());

    // This connect returns before accept() is called, as the kernel queues the connection. That is
    // why one thread can play both sides.
    INETSocket first(target, 0);
    SmartPtr<Socket> plain;
    ASSERT_TRUE(listener.accept(plain));
    // The caller holds a plain Socket pointer, but the object behind it must be an INETSocket.
    EXPECT_NE(dynamic_cast<INETSocket*>(plain.get()), nullptr);

    INETSocket second(target, 0);
    int fd = -1;
    ASSERT_TRUE(listener.accept(fd));
    // The accept() with an int hands over a bare descriptor, and it is usable once a socket object
    // is built around it.
    INETSocket wrapped(fd, 1);
    EXPECT_EQ(wrapped.write("x", 1), 1);
    char c;
    EXPECT_EQ(second.read(&c, 1), 1);
}

TEST(INETSocketTest, SecondListenerOnThePortFailsAndReuseWorksAfterClose) {
    INETSocket first;
    ASSERT_TRUE(first.listen(INETAddress("127.0.0.1", 0)));
    int port = first.port();
    {
        // A connection in TIME_WAIT must not block listening again.
        INETSocket client(INETAddress("127.0.0.1", port), 0);
        SmartPtr<INETSocket> accepted;
        ASSERT_TRUE(first.accept(accepted));
        // The side that closes first is the one left in TIME_WAIT. Closing the accepted socket
        // before the client puts that state on the listener's own port, which the third listen()
        // below has to get past.
        accepted->close();
    }
    // The first socket is still listening, so the port is truly in use, unlike the case of a
    // left-over connection. After the failure the socket must not look valid.
    INETSocket second;
    EXPECT_FALSE(second.listen(INETAddress("127.0.0.1", port)));
    EXPECT_EQ(second.error(), EADDRINUSE);
    EXPECT_TRUE(second.invalid());
    EXPECT_TRUE(first.close());
    EXPECT_FALSE(first.isListening());
    INETSocket third;
    EXPECT_TRUE(third.listen(INETAddress("127.0.0.1", port)));
}

TEST(INETSocketTest, AcceptLeavesTheConnectionQueuedWhenNoDescriptorIsFree) {
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    INETSocket client(INETAddress("127.0.0.1", listener.port()), 0);
    ASSERT_TRUE(client.valid());

    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Use up every descriptor below a tiny limit.
    rlimit tiny = saved;
    tiny.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tiny), 0);
    // dup() takes the lowest free number each time and fails once the 64 are used up. From then on
    // accept() has no descriptor to give to the waiting connection.
    std::vector<int> hogs;
    for (int fd; (fd = ::dup(0)) >= 0;) hogs.push_back(fd);
    int fd = -1;
    bool accepted = listener.accept(fd);
    // The error is copied at once, and the checks wait until the descriptors are closed and the
    // limit is restored, so that they run with descriptors to spare.
    int error = listener.error();
    for (int hog : hogs) ::close(hog);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(error, EMFILE);

    // The connection is still there.
    SmartPtr<INETSocket> later;
    // The failed accept() must not have taken the connection from the queue: the client's byte
    // arrives through this one.
    ASSERT_TRUE(listener.accept(later));
    EXPECT_EQ(client.write("q", 1), 1);
    char c;
    EXPECT_EQ(later->read(&c, 1), 1);
}

TEST(INETSocketTest, InterruptedReadAndWriteOnALoopbackConnection) {
    PeerProcess peer(PeerProcess::python({"-S", kSocketPeer, "sink"}));
    int port = peer.readPort();
    INETSocket socket("127.0.0.1", port, 3);
    ASSERT_TRUE(socket.valid());
    // 8 << 20 is 8388608 bytes, meant to be more than the socket buffers take at once, so that the
    // write has to wait and can be interrupted midway. It must still return the full count.
    const std::string data(8 << 20, 'w');
    {
        Interrupter interrupter(4, nullptr);
        EXPECT_EQ(socket.write(data.data(), int(data.size())), int(data.size()));
    }
    ::shutdown(socket.fd(), SHUT_WR);
    // The shutdown ends the data for the peer, which then answers with the number of bytes it
    // read. A piece lost or sent twice around an interruption would change that number.
    EXPECT_EQ(peer.readLine(), std::to_string(data.size()));

    PeerProcess slow(PeerProcess::python({"-S", kSocketPeer, "slowsend", "0.5", "late reply"}));
    INETSocket reader("127.0.0.1", slow.readPort(), 3);
    ASSERT_TRUE(reader.valid());
    // The interruptions fall into the wait for the late reply. If read() returned -1 for one of
    // them, readUntilClosed() would stop early and the text would be empty or cut.
    Interrupter interrupter(3, nullptr);
    EXPECT_EQ(readUntilClosed(reader), "late reply");
}

TEST(INETSocketTest, WriteToAClosedPeerGivesEPIPE) {
    // By default SIGPIPE ends the process, so it is ignored here to let a failed write come back
    // as an error. The old handler is put back at the end for the tests that follow.
    SignalHandler previous = setSignal(SIGPIPE, SIG_IGN);
    PeerProcess peer(PeerProcess::python({"-S", kSocketPeer, "slowsend", "0", ""}));
    INETSocket socket("127.0.0.1", peer.readPort(), 3);
    ASSERT_TRUE(socket.valid());
    char c;
    EXPECT_EQ(socket.read(&c, 1), 0);  // the peer closed
    // The first write draws the closed peer's reset; the next one fails once
    // that reset has arrived, so wait for it (POLLERR/POLLHUP) between writes
    // instead of counting on it being there already on a loaded machine.
    int result = 0;
    for (int i = 0; i < 10 && result >= 0; ++i) {
        result = socket.write("data", 4);
        if (result < 0) break;
        // No events are asked for, because poll() reports an error or a hang-up in any case.
        // Asking for POLLOUT could return at once, before the reset has come.
        pollfd reset{socket.fd(), 0, 0};
        ::poll(&reset, 1, 5000);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(socket.error(), EPIPE);
    setSignal(SIGPIPE, previous);
}

// Each of these calls ends the process instead of returning an error, so callers must check the
// state of the socket first. The expected text is a regular expression, hence the escaped
// brackets.
TEST(INETSocketDeathTest, MisuseIsFatal) {
    EXPECT_DEATH(INETSocket().close(), "INETSocket::close\\(\\): not using a file number");
    EXPECT_DEATH(INETSocket().port(), "INETSocket::port\\(\\): not using a file number yet");
    EXPECT_DEATH(INETSocket().listen(-1), "INETSocket::listen\\(int\\): invalid port number");
    EXPECT_DEATH(INETSocket().connect(INETAddress(), 1), "INETSocket::connect\\(\\): addr not ok");
    // A socket serves either for listening or for connecting: once listen() has given it a
    // descriptor, connect() does not accept it any more.
    EXPECT_DEATH(
        {
            INETSocket s;
            s.listen(INETAddress("127.0.0.1", 0));
            s.connect(INETAddress("127.0.0.1", 1), 1);
        },
        "INETSocket::connect\\(\\): this already in use");
    EXPECT_DEATH(
        {
            INETAddress a;
            INETSocket().thisAddress(a);
        },
        "INETSocket::thisAddress\\(\\): not yet using a file number");
}

namespace {

INETAddress loopback(const char* dotted, int port) {
    return INETAddress(dotted, port);
}

// An error of 0 stands for a try that connected. The limit is in milliseconds, while the failure
// text gives seconds.
ConnectTry attempt(const char* dotted, int port, int error, long limitMs) {
    return ConnectTry{loopback(dotted, port), error, limitMs};
}

}  // namespace

// A host the programs cannot use is told apart before any lookup: an IPv6
// address, with or without brackets, and a name that is empty or holds a
// blank. They once gave "the host name gives no address" for "::1".
TEST(INETSocketTest, ResolveHostTellsTheHostsThatGiveNoIPv4Address) {
    const struct {
        const char* host;
        bool ipv6Literal;
        bool unusableName;
    } cases[] = {
        {"::1", true, false},         {"[::1]", true, false},
        {"fe80::1", true, false},     {"", false, true},
        {"localhost ", false, true},  {" localhost", false, true},
        {"local\thost", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.host + "\"");
        const ConnectReport report = resolveHost(c.host, 4180);
        EXPECT_EQ(report.ipv6Literal, c.ipv6Literal);
        EXPECT_EQ(report.unusableName, c.unusableName);
        EXPECT_TRUE(report.noAddress());
        EXPECT_FALSE(report.dotted);
        // The constructor must come to the same finding by itself, and keep it in its report for
        // the failure text.
        INETSocket socket(c.host, 4180, 1);
        EXPECT_FALSE(socket.valid());
        EXPECT_EQ(socket.connectReport().ipv6Literal, c.ipv6Literal);
    }
    // The counterpart: a dotted address is marked as such and gives exactly one address, which
    // already carries the port.
    const ConnectReport dotted = resolveHost("127.0.0.1", 4180);
    EXPECT_TRUE(dotted.dotted);
    ASSERT_EQ(dotted.addresses.size(), 1u);
    EXPECT_TRUE(dotted.addresses[0] == loopback("127.0.0.1", 4180));
}

// The line of a failed connect from what it met: a name names the address
// it was resolved to, several addresses each get what they gave, a host of
// IPv6 addresses only says that the programs connect over IPv4 only, and a
// name with a blank or none is quoted so that the blank shows.
TEST(INETSocketTest, ConnectFailureTextOfAReportNamesWhatEachAddressGave) {
    const auto report = [](const char* host, std::vector<INETAddress> addresses,
                           std::vector<std::string> ipv6, std::vector<ConnectTry> tries) {
        // resolveHost() sets the flags for literals and unusable names as in real use. For other
        // names the addresses it found are replaced by those of the case, so the text does not
        // depend on what the machine's resolver answers.
        ConnectReport r = resolveHost(host, 4180);
        if (!r.dotted && !r.ipv6Literal && !r.unusableName) {
            r.addresses = addresses;
            r.ipv6 = ipv6;
        }
        r.tries = tries;
        return r;
    };
    const struct {
        const char* peer;
        ConnectReport report;
        const char* text;
    } cases[] = {
        {"", report("::1", {}, {}, {}),
         "no connection to ::1 port 4180: ::1 is an IPv6 address, and these programs connect "
         "over IPv4 only (for this machine give 127.0.0.1)"},
        {"the proxy at ", report("[2001:db8::7]", {}, {}, {}),
         "no connection to the proxy at [2001:db8::7] port 4180: [2001:db8::7] is an IPv6 "
         "address, and these programs connect over IPv4 only"},
        {"", report("ip6-localhost", {}, {"::1"}, {}),
         "no connection to ip6-localhost port 4180: the host name gives only IPv6 addresses "
         "(::1), and these programs connect over IPv4 only (for this machine give 127.0.0.1)"},
        {"the server at ", report("v6.example.org", {}, {"2001:db8::1", "2001:db8::2"}, {}),
         "no connection to the server at v6.example.org port 4180: the host name gives only "
         "IPv6 addresses (2001:db8::1, 2001:db8::2), and these programs connect over IPv4 only"},
        {"", report("no-such-host.invalid", {}, {}, {}),
         "no connection to no-such-host.invalid port 4180: the host name gives no address"},
        {"", report("localhost ", {}, {}, {}),
         "no connection to \"localhost \" port 4180: the host name gives no address"},
        {"the server at ", report("", {}, {}, {}),
         "no connection to the server at \"\" port 4180: the host name gives no address"},
        {"", report("127.0.0.1", {}, {}, {attempt("127.0.0.1", 4180, ECONNREFUSED, 20000)}),
         "the connection to 127.0.0.1 port 4180 was refused: nothing listens there"},
        {"",
         report("localhost", {loopback("127.0.0.1", 4180)}, {},
                {attempt("127.0.0.1", 4180, ECONNREFUSED, 20000)}),
         "the connection to localhost (127.0.0.1) port 4180 was refused: nothing listens there"},
        {"the proxy at ",
         report("localhost", {loopback("127.0.0.1", 4180)}, {},
                {attempt("127.0.0.1", 4180, ETIMEDOUT, 20000)}),
         "nothing answered the connection to the proxy at localhost (127.0.0.1) port 4180 "
         "within 20 s: a firewall may drop its packets"},
        {"",
         report("qd-test-dual", {loopback("127.0.0.1", 4180)}, {"::1"},
                {attempt("127.0.0.1", 4180, ECONNREFUSED, 20000)}),
         "the connection to qd-test-dual (127.0.0.1) port 4180 was refused: nothing listens "
         "there; its IPv6 address ::1 is not tried: these programs connect over IPv4 only"},
        {"", report("10.9.8.7", {}, {}, {attempt("10.9.8.7", 4180, EINVAL, 20000)}),
         "no connection to 10.9.8.7 port 4180: Invalid argument (the route to the host refuses "
         "the packets, as a black-hole route does)"},
        {"", report("10.9.8.7", {}, {}, {attempt("10.9.8.7", 4180, EHOSTUNREACH, 20000)}),
         "no connection to 10.9.8.7 port 4180: No route to host"},
        {"the server at ",
         report("pair", {loopback("127.0.0.2", 4180), loopback("127.0.0.3", 4180)}, {},
                {attempt("127.0.0.2", 4180, ECONNREFUSED, 10000),
                 attempt("127.0.0.3", 4180, ETIMEDOUT, 10000)}),
         "no connection to the server at pair port 4180 at any of its 2 addresses: 127.0.0.2 "
         "refused it: nothing listens there; nothing answered at 127.0.0.3 within 10 s: a "
         "firewall may drop its packets"},
        {"",
         report("trio",
                {loopback("127.0.0.2", 4180), loopback("127.0.0.3", 4180),
                 loopback("127.0.0.4", 4180)},
                {"::1", "fe80::1"},
                {attempt("127.0.0.2", 4180, EINVAL, 6667),
                 attempt("127.0.0.3", 4180, ENETUNREACH, 6667),
                 attempt("127.0.0.4", 4180, ECONNREFUSED, 6666)}),
         "no connection to trio port 4180 at any of its 3 addresses: 127.0.0.2: Invalid argument "
         "(the route to the host refuses the packets, as a black-hole route does); 127.0.0.3: "
         "Network is unreachable; 127.0.0.4 refused it: nothing listens there; its IPv6 "
         "addresses ::1, fe80::1 are not tried: these programs connect over IPv4 only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(connectFailureText(c.peer, c.report), c.text);
    }
}

// Of several addresses each is tried in turn, within the one time-out in
// all: one that refuses costs nothing, one whose connect nothing answers
// its share of the time, and the next one still connects.
TEST(INETSocketTest, SeveralAddressesAreTriedInTurnWithinTheOneTimeOut) {
    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.3", 0)));
    const int refused = unusedPort();
    const auto start = Clock::now();
    INETSocket socket;
    ASSERT_TRUE(socket.connect(std::vector<INETAddress>{loopback("127.0.0.1", refused),
                                                        loopback("127.0.0.1", unanswered.port()),
                                                        loopback("127.0.0.3", listener.port())},
                               3))
        << connectFailureText("", socket.connectReport());
    const double waited = secondsSince(start);
    EXPECT_LT(waited, 3.0);
    const std::vector<ConnectTry>& tries = socket.connectReport().tries;
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_EQ(tries[0].error, ECONNREFUSED);
    // The first share is the whole time divided by the addresses: 3000 ms / 3 = 1000 ms.
    EXPECT_EQ(tries[0].limitMs, 1000);
    EXPECT_EQ(tries[1].error, ETIMEDOUT);
    // The time left after the refusal, shared by the two addresses left.
    EXPECT_GT(tries[1].limitMs, 1300);
    // The refusal takes next to no time, so nearly 3000 ms are left for two addresses, at most
    // 1500 ms each. The lower bound of 1300 lets the refusal take some time, and still tells this
    // from a fixed share of 1000.
    EXPECT_LE(tries[1].limitMs, 1500);
    EXPECT_EQ(tries[2].error, 0);
    // The second try must have used up its share before the third began; together with the bound
    // of 3 s above, this leaves the third the rest of the time.
    EXPECT_GE(waited, tries[1].limitMs / 1000.0);
    INETAddress that;
    ASSERT_TRUE(socket.thatAddress(that));
    EXPECT_TRUE(that == loopback("127.0.0.3", listener.port()));
}

// A time-out far longer than any wait (a script may give one of 2^31 - 1
// seconds) still bounds the connect as a long one: the deadline it makes
// must not wrap round into the past, which left each try one millisecond.
TEST(INETSocketTest, TheLongestTimeOutsGiveEachTryItsShare) {
    const int refused = unusedPort();
    // The values lie at different edges: the largest 32-bit signed number, a number of seconds
    // that still fits an unsigned long when turned into milliseconds, and one that does not fit.
    for (const unsigned long timeout : {2147483647ul, ULONG_MAX / 1000 - 1, ULONG_MAX}) {
        SCOPED_TRACE(timeout);
        INETSocket socket;
        EXPECT_FALSE(socket.connect(std::vector<INETAddress>{loopback("127.0.0.1", refused),
                                                             loopback("127.0.0.1", refused)},
                                    timeout));
        const std::vector<ConnectTry>& tries = socket.connectReport().tries;
        ASSERT_EQ(tries.size(), 2u);
        for (const ConnectTry& attempt : tries) {
            EXPECT_EQ(attempt.error, ECONNREFUSED);
            // Half of 2147483647 s is over 10^12 ms, so even the smallest of the three time-outs
            // gives shares far above this bound, while a deadline that wrapped round would fall
            // far below it.
            EXPECT_GT(attempt.limitMs, 1000L * 1000 * 1000);
        }
    }
}

// Every client connection sends without Nagle's algorithm: a request
// written in pieces never waits for the peer's delayed acknowledgement.
TEST(INETSocketTest, AConnectedSocketSendsWithoutDelay) {
    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    // The option is checked after a connect without a limit and after one with a limit, so that it
    // holds whichever way the connection was made.
    for (const unsigned long timeout : {0ul, 5ul}) {
        INETSocket socket("127.0.0.1", listener.port(), timeout);
        ASSERT_TRUE(socket.valid());
        // Starting from 0 means that a nonzero value can only have come from getsockopt().
        int on = 0;
        socklen_t size = sizeof on;
        ASSERT_EQ(::getsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
        EXPECT_NE(on, 0) << timeout;
    }
}

// The names of the isolated hosts file: IPv6 addresses are told from IPv4
// ones (the C library maps a hosts file's "::1" to 127.0.0.1 for a lookup
// of IPv4 addresses alone, and "ip6-localhost" once reached 127.0.0.1 so),
// and a name's IPv4 addresses are tried in turn.
TEST(INETSocketNamesChild, NamesOfIPv6AddressesAndOfSeveralIPv4Addresses) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by INETSocketTest.NameLookups";
    const ConnectReport v6 = resolveHost("ip6-localhost", 4180);
    EXPECT_TRUE(v6.addresses.empty());
    EXPECT_EQ(v6.ipv6, std::vector<std::string>{"::1"});
    EXPECT_EQ(connectFailureText("", v6),
              "no connection to ip6-localhost port 4180: the host name gives only IPv6 addresses "
              "(::1), and these programs connect over IPv4 only (for this machine give "
              "127.0.0.1)");
    // The lookup that returns bare addresses must agree with the report: an IPv6-only name gives
    // an empty list, not a mapped 127.0.0.1.
    EXPECT_TRUE(INETSocket::addressesOf("ip6-localhost", 4180).empty());

    // A name with both kinds keeps them apart: the IPv4 address can be connected to, and the IPv6
    // one is kept only to be named in the text.
    const ConnectReport dual = resolveHost("qd-test-dual", 4180);
    ASSERT_EQ(dual.addresses.size(), 1u);
    EXPECT_EQ(std::string(dual.addresses[0].host()), "127.0.0.1");
    EXPECT_EQ(dual.ipv6, std::vector<std::string>{"::1"});

    INETSocket listener;
    ASSERT_TRUE(listener.listen(INETAddress("127.0.0.1", 0)));
    const int port = listener.port();
    const ConnectReport pair = resolveHost("qd-test-loop-pair", port);
    ASSERT_EQ(pair.addresses.size(), 2u);
    // Whichever the resolver gives first, the one that listens is reached.
    INETSocket socket("qd-test-loop-pair", port, 5);
    ASSERT_TRUE(socket.valid()) << connectFailureText("", socket.connectReport());
    const std::vector<ConnectTry>& tries = socket.connectReport().tries;
    ASSERT_FALSE(tries.empty());
    // Trying stops at the first address that connects, so the last try in the list is the one that
    // succeeded.
    EXPECT_EQ(std::string(tries.back().address.host()), "127.0.0.1");
    if (tries.size() == 2) {
        EXPECT_EQ(std::string(tries[0].address.host()), "127.0.0.2");
        EXPECT_EQ(tries[0].error, ECONNREFUSED);
    }
    // With the listener closed both addresses refuse, so the same name and port now give the text
    // for several failed addresses.
    listener.close();
    INETSocket refused("qd-test-loop-pair", port, 5);
    ASSERT_FALSE(refused.valid());
    // The text lists the addresses in the order they were tried, which is the resolver's. The
    // expected line is therefore built from the earlier lookup instead of a fixed order.
    const std::string first = pair.addresses[0].host();
    const std::string second = pair.addresses[1].host();
    EXPECT_EQ(connectFailureText("", refused.connectReport()),
              "no connection to qd-test-loop-pair port " + std::to_string(port) +
                  " at any of its 2 addresses: " + first + " refused it: nothing listens there; " +
                  second + " refused it: nothing listens there");
}
