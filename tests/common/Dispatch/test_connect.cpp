/*
 * Tests the opening of TCP connections at several levels: the Connecter with its background
 * connects, the TIOINET factories that answer requests, the active source built for one target,
 * and the RPC writer. A request without a user blocks and returns its answer directly; one with a
 * user returns at once and is answered by a callback during later passes of the loop. Most cases
 * therefore start connects, run passes until the recorders have heard enough, and then compare
 * what was recorded. Real loopback sockets play the peer, one listening, one closed and one with a
 * full queue.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>

#include "common/Dispatch/connect.h"
#include "common/Dispatch/tifdirect.h"
#include "common/Dispatch/tifs.h"
#include "common/Dispatch/tioinetsrc_a.h"
#include "common/Dispatch/tiorpcwriter.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/idletimeout.h"
#include "loopfixture.h"
#include "support/peerprocess.h"

namespace {

using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 that never accepts, and a port that is
// known to be closed (it was listening a moment ago).
struct Ports {
    SmartPtr<INETSocket> listener{new INETSocket};
    int open = 0;
    int closed = 0;
    Ports() {
        // Port 0 lets the system choose a free port, which port() then reports.
        listener->listen(INETAddress("127.0.0.1", 0));
        open = listener->port();
        // Bound while the listener holds its own port, so the two numbers differ. Being a local,
        // the socket is closed when the constructor ends, and connects to its port are refused
        // from then on.
        INETSocket gone;
        gone.listen(INETAddress("127.0.0.1", 0));
        closed = gone.port();
    }
};

// Holds on to the sockets it is given, so that a test can still examine them after the callback
// has returned.
struct ConnectRecorder : ConnecterUser {
    std::vector<ConnectTarget> connections, errors;
    std::vector<SmartPtr<INETSocket>> sockets;
    void connected(const ConnectTarget& target, const SmartPtr<INETSocket>& socket) override {
        connections.push_back(target);
        sockets.push_back(socket);
    }
    void connectError(const ConnectTarget& target) override { errors.push_back(target); }
    size_t answers() const { return connections.size() + errors.size(); }
};

class ConnectTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        // Writing to a connection whose peer has gone would otherwise end the whole test program
        // by signal; ignored, it shows as an error of the write.
        std::signal(SIGPIPE, SIG_IGN);
    }
    Ports ports;
};

TEST_F(ConnectTest, BackgroundConnectsReportThroughTheLoop) {
    ConnectRecorder user;
    Connecter* connecter = Connecter::instance();
    // Succeeds although nobody calls accept: the system completes the handshake for a listening
    // socket and keeps the connection in its queue.
    ASSERT_TRUE(
        connecter->beginRequest(&user, ConnectTarget(INETAddress("127.0.0.1", ports.open), 1)));
    ASSERT_TRUE(
        connecter->beginRequest(&user, ConnectTarget(INETAddress("127.0.0.1", ports.closed), 2)));
    EXPECT_EQ(user.answers(), 0u);  // never from beginRequest itself
    EXPECT_TRUE(runUntil([&] { return user.answers() == 2; }, 5.0));
    ASSERT_EQ(user.connections.size(), 1u);
    ASSERT_EQ(user.errors.size(), 1u);
    EXPECT_EQ(user.connections[0].id, 1);
    EXPECT_EQ(user.errors[0].id, 2);
    EXPECT_EQ(user.errors[0].address.port(), ports.closed);
    EXPECT_TRUE(user.sockets[0]->valid());
    EXPECT_EQ(connecter->pending(), 0);
}

TEST_F(ConnectTest, CancelledConnectsCallNobody) {
    ConnectRecorder user, other;
    Connecter* connecter = Connecter::instance();
    for (int id : {7, 8, 9})
        ASSERT_TRUE(connecter->beginRequest(
            &user, ConnectTarget(INETAddress("127.0.0.1", ports.open), id)));
    ASSERT_TRUE(
        connecter->beginRequest(&other, ConnectTarget(INETAddress("127.0.0.1", ports.open), 7)));
    // Four connects are pending, and id 7 is used by both users. Cancelling it for the one user
    // leaves 3, so a request is matched by user and id together.
    EXPECT_TRUE(connecter->cancelRequest(&user, 7));
    EXPECT_EQ(connecter->pending(), 3);
    // The id -1 stands for all the requests of the user, here 8 and 9. The second call finds none
    // left and returns false.
    EXPECT_TRUE(connecter->cancelRequest(&user, -1));
    EXPECT_FALSE(connecter->cancelRequest(&user, -1));
    EXPECT_TRUE(runUntil([&] { return other.answers() == 1; }, 5.0));
    // One more pass of up to 100 ms gives a connect that was not really cancelled the chance to
    // report itself before the check.
    long sec = 0, usec = 100000;
    loop().dispatch(sec, usec);
    EXPECT_EQ(user.answers(), 0u);
    EXPECT_EQ(other.connections.size(), 1u);
}

struct Issuer : TIOINETRequestUser {
    std::vector<TIOINETResponsePtr> responses;
    void tioInetResponse(const TIOINETResponsePtr& response) override {
        responses.push_back(response);
    }
};

TEST_F(ConnectTest, BlockingRequestsAnswerAtOnce) {
    TIOINETFactories* chain = TIOINETFactories::instance();
    EXPECT_EQ(chain, TIOINETFactories::instance());
    struct Case {
        int port;
        int error;
    };
    // Each case pairs a port with the error its response must carry: 0 comes with a channel, 2
    // comes without one.
    for (const Case& c : {Case{ports.open, 0}, Case{ports.closed, 2}}) {
        TIOINETRequestPtr request(new TIOINETRequest(
            TIOINETAttributes(INETAddress("127.0.0.1", c.port)), nullptr, false));
        TIOINETResponsePtr response = chain->connect(request);
        ASSERT_TRUE(response.ok());
        EXPECT_EQ(response->error(), c.error);
        EXPECT_EQ(response->request(), request.get());
        EXPECT_EQ(response->io().ok(), c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(response->endpoints().thatEnd.port(), c.port);
            EXPECT_NE(response->endpoints().thisEnd.port(), 0);
            // The cast relies on the factory making socket channels for these requests. With no
            // user to call back, the socket must be left in blocking mode.
            auto* channel = static_cast<TransparentSocketIO*>(response->io().get());
            EXPECT_TRUE(channel->socket()->isBlocking());
        }
    }
}

// Numbers are given out on construction, so no connect is needed. The two requests must be made
// directly after each other, as one made in between would take the next number.
TEST_F(ConnectTest, RequestNumbersCount) {
    TIOINETAttributes target(INETAddress("127.0.0.1", 1));
    TIOINETRequestPtr first(new TIOINETRequest(target, nullptr, false));
    TIOINETRequestPtr second(new TIOINETRequest(target, nullptr, false));
    EXPECT_EQ(second->number(), first->number() + 1);
}

TEST_F(ConnectTest, NonBlockingRequestsAnswerLaterOrNotAtAllWhenCancelled) {
    TIOINETFactories* chain = TIOINETFactories::instance();
    Issuer issuer, cancelled;
    auto request = [](int port, TIOINETRequestUser* user) {
        return TIOINETRequestPtr(
            new TIOINETRequest(TIOINETAttributes(INETAddress("127.0.0.1", port)), user, false));
    };
    // These pointers keep the requests alive for the whole test, which the comparison of addresses
    // in the loop below depends on.
    TIOINETRequestPtr good = request(ports.open, &issuer);
    TIOINETRequestPtr refused = request(ports.closed, &issuer);
    TIOINETRequestPtr dropped = request(ports.open, &cancelled);
    // An empty response means that the answer will come through the issuer's callback.
    EXPECT_FALSE(chain->connect(good).ok());
    EXPECT_FALSE(chain->connect(refused).ok());
    EXPECT_FALSE(chain->connect(dropped).ok());
    // Cancelling has to follow connect(), which gives the request the worker that cancel() needs.
    dropped->cancel(&cancelled);
    EXPECT_TRUE(runUntil([&] { return issuer.responses.size() == 2; }, 5.0));
    long sec = 0, usec = 100000;
    loop().dispatch(sec, usec);
    EXPECT_TRUE(cancelled.responses.empty());
    // The two answers may arrive in either order, so each is recognised by its request and not by
    // its position.
    for (auto& response : issuer.responses) {
        if (response->request() == good.get()) {
            EXPECT_EQ(response->error(), 0);
            EXPECT_TRUE(response->io().ok());
        } else {
            EXPECT_EQ(response->request(), refused.get());
            EXPECT_EQ(response->error(), 2);
        }
    }
    EXPECT_EQ(Connecter::instance()->pending(), 0);
}

// Whether a connection's socket sends without Nagle's algorithm.
bool sendsWithoutDelay(const TransparentIOPtr& io) {
    // A channel of another type gives a null pointer here, and the test of channel below then
    // makes the answer false before the socket is touched.
    const auto* channel = dynamic_cast<const TransparentSocketIO*>(io.get());
    int on = 0;
    socklen_t size = sizeof on;
    return channel &&
           ::getsockopt(channel->socket()->fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 &&
           on != 0;
}

// Every connection the factory makes, blocking or in the background, sends
// a request's last piece at once, not after the peer's delayed
// acknowledgement of the piece before.
TEST_F(ConnectTest, ConnectionsOfBothKindsSendWithoutDelay) {
    TIOINETFactories* chain = TIOINETFactories::instance();
    const TIOINETAttributes target(INETAddress("127.0.0.1", ports.open));
    TIOINETResponsePtr blocking = chain->connect(new TIOINETRequest(target, nullptr, false));
    ASSERT_TRUE(blocking.ok() && blocking->io().ok());
    EXPECT_TRUE(sendsWithoutDelay(blocking->io()));
    Issuer issuer;
    // The background connect is checked apart from the blocking one, as its channel arrives
    // through the loop and not as the result of connect().
    EXPECT_FALSE(chain->connect(new TIOINETRequest(target, &issuer, false)).ok());
    ASSERT_TRUE(runUntil([&] { return issuer.responses.size() == 1; }, 5.0));
    ASSERT_TRUE(issuer.responses[0]->io().ok());
    EXPECT_TRUE(sendsWithoutDelay(issuer.responses[0]->io()));
}

// A blocking request for several addresses tries them in turn: the one that
// refuses is passed over, and the response names what each met.
TEST_F(ConnectTest, ABlockingRequestTriesEachAddressInTurn) {
    const TIOINETAttributes target(std::vector<INETAddress>{INETAddress("127.0.0.1", ports.closed),
                                                            INETAddress("127.0.0.1", ports.open)});
    TIOINETResponsePtr response =
        TIOINETFactories::instance()->connect(new TIOINETRequest(target, nullptr, false));
    ASSERT_TRUE(response.ok() && response->io().ok());
    EXPECT_EQ(response->endpoints().thatEnd.port(), ports.open);
    // Both addresses use the same closed port and differ in the host, so the host of the second
    // entry in tries() shows that the order was kept.
    const TIOINETAttributes refused(std::vector<INETAddress>{
        INETAddress("127.0.0.1", ports.closed), INETAddress("127.0.0.2", ports.closed)});
    response = TIOINETFactories::instance()->connect(new TIOINETRequest(refused, nullptr, false));
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->error(), TIOINETResponse::FAILED);
    ASSERT_EQ(response->tries().size(), 2u);
    EXPECT_EQ(response->tries()[0].error, ECONNREFUSED);
    EXPECT_EQ(std::string(response->tries()[1].address.host()), "127.0.0.2");
    EXPECT_EQ(response->tries()[1].error, ECONNREFUSED);
}

TEST_F(ConnectTest, CancellingMisuseIsFatal) {
    Issuer issuer, stranger;
    TIOINETAttributes target(INETAddress("127.0.0.1", ports.open));
    TIOINETRequestPtr blocking(new TIOINETRequest(target, nullptr, false));
    EXPECT_DEATH(blocking->cancel(&issuer), "cannot cancel a blocking request");
    // Never passed to connect(), so it has no worker. The stranger still gets the message about
    // the issuer, which shows that the issuer is checked before the worker.
    TIOINETRequestPtr unissued(new TIOINETRequest(target, &issuer, false));
    EXPECT_DEATH(unissued->cancel(&stranger), "cancellor is not my issuer");
    EXPECT_DEATH(unissued->cancel(&issuer), "no worker yet set");
}

// A source user that records what it hears.
struct SourceUser : TIOSourceActiveUser, TIOSourceActive_INETUser {
    int ready = 0, errors = 0, inetReady = 0, inetErrors = 0;
    TransparentIOPtr io;
    void tioSrcAError(TIOSourceActive*) override { ++errors; }
    void tioSrcAReady(TIOSourceActive*, const TransparentIOPtr& channel) override {
        ++ready;
        io = channel;
    }
    void tioSrcAINETReady(TIOSourceActive_INET*, const TransparentIOPtr& channel,
                          const TIOINETEndpoints&) override {
        ++inetReady;
        io = channel;
    }
    void tioSrcAINETError(TIOSourceActive_INET*) override { ++inetErrors; }
};

TEST_F(ConnectTest, ActiveSourceHandsOutConnections) {
    SmartPtr<TIOSourceActive_INET> source(
        new TIOSourceActive_INET(TIOINETAttributes(INETAddress("127.0.0.1", ports.open)), -1));
    SourceUser user, both;
    TransparentIOPtr io;
    EXPECT_EQ(source->make(io, &user), TIOSourceActive::PENDING);
    TIOINETEndpoints endpoints;
    // The same object is passed in both roles and must be called once in each, hence the checks of
    // inetReady and of ready below.
    EXPECT_EQ(source->make(io, endpoints, &both, &both), TIOSourceActive::PENDING);
    EXPECT_EQ(source->pending(), 2);
    EXPECT_TRUE(runUntil([&] { return user.ready == 1 && both.inetReady == 1; }, 5.0));
    EXPECT_EQ(both.ready, 1);
    EXPECT_EQ(source->pending(), 0);
    EXPECT_TRUE(user.io.ok());

    // Blocking: connected at once.
    EXPECT_EQ(source->make(io, nullptr), TIOSourceActive::CONNECTED);
    EXPECT_TRUE(io.ok());
}

TEST_F(ConnectTest, ActiveSourceCancelsAndReportsPendingUsersWhenItGoes) {
    TIOINETAttributes target(INETAddress("127.0.0.1", ports.open));
    SourceUser one, two;
    {
        SmartPtr<TIOSourceActive_INET> source(new TIOSourceActive_INET(target, -1));
        TransparentIOPtr io;
        TIOINETEndpoints endpoints;
        source->make(io, endpoints, nullptr, &one);
        source->make(io, endpoints, nullptr, &one);
        source->make(io, endpoints, nullptr, &two);
        // The cast chooses the overload, since a SourceUser is a user of both kinds. One call
        // drops both entries of this user, so 3 pending become 1.
        source->cancel(static_cast<TIOSourceActive_INETUser*>(&one));
        EXPECT_EQ(source->pending(), 1);
        // Runs in a child process, so the list of the source in this process stays as it was.
        EXPECT_DEATH(source->cancel(static_cast<TIOSourceActive_INETUser*>(&one)),
                     "no such user found in my list");
    }
    EXPECT_EQ(two.inetErrors, 1);
    EXPECT_EQ(one.inetErrors, 0);
    // The connects were started before the source went; a late pass must not deliver any of them
    // to its former users.
    long sec = 0, usec = 100000;
    loop().dispatch(sec, usec);
    EXPECT_EQ(two.inetReady + one.inetReady, 0);
    EXPECT_EQ(Connecter::instance()->pending(), 0);
}

TEST_F(ConnectTest, ConnectThatDoesNotFinishTimesOut) {
    // A listener with a full accept queue drops further connection attempts,
    // so their connects neither succeed nor fail.
    SmartPtr<INETSocket> full(new INETSocket);
    ASSERT_TRUE(full->listen(INETAddress("127.0.0.1", 0)));
    ::listen(full->fd(), 0);
    const INETAddress target("127.0.0.1", full->port());
    std::vector<SmartPtr<INETSocket>> fillers;
    ConnectRecorder user;
    bool hanging = false;
    // Adds connections until one hangs. A non-blocking connect becomes writable once it succeeds
    // or fails; if select() returns 0 after 200 ms, it did neither, and the queue is full. After 8
    // attempts without this the test is skipped.
    for (int i = 0; i < 8 && !hanging; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        setBlocking(fd, false);
        if (::connect(fd, target.sockAddr(), INETAddress::sockAddrLength()) != 0) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(fd, &writable);
            timeval wait{0, 200000};
            hanging = select(fd + 1, nullptr, &writable, nullptr, &wait) == 0;
        }
        // The sockets are kept until the test ends, since closing them could make room for the
        // connect under test.
        fillers.push_back(new INETSocket(fd, 1));
    }
    if (!hanging) GTEST_SKIP() << "this system completes every loopback connect";
    auto start = Clock::now();
    // The last argument of the target is its time-out in seconds. The lower bound of 0.95 leaves a
    // little room for rounding, and the upper one stays below the 5 s for which passes are run.
    ASSERT_TRUE(Connecter::instance()->beginRequest(&user, ConnectTarget(target, 5, 1)));
    EXPECT_TRUE(runUntil([&] { return user.answers() == 1; }, 5.0));
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(user.errors.size(), 1u);
    EXPECT_EQ(user.errors[0].id, 5);
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 3.0);
    EXPECT_EQ(Connecter::instance()->pending(), 0);
}

// A request without a time-out of its own, blocking or in the background,
// gives up a connect that nothing answers after the opening's limit, here
// the inactivity limit of one second, not after the system's minutes.
TEST_F(ConnectTest, AConnectNothingAnswersEndsAtTheOpeningsLimit) {
    FullListenQueue unanswered;
    if (unanswered.port() == 0) GTEST_SKIP() << "this system completes every loopback connect";
    // Must be set before the requests are made, as both kinds are to take their limit from it.
    setenv(IDLE_TIMEOUT_SETTING, "1", 1);
    const TIOINETAttributes target(INETAddress("127.0.0.1", unanswered.port()));
    TIOINETFactories* chain = TIOINETFactories::instance();

    auto start = Clock::now();
    TIOINETResponsePtr blocking =
        chain->connect(TIOINETRequestPtr(new TIOINETRequest(target, nullptr, false)));
    const double blockingWait = std::chrono::duration<double>(Clock::now() - start).count();

    Issuer issuer;
    start = Clock::now();
    EXPECT_FALSE(
        chain->connect(TIOINETRequestPtr(new TIOINETRequest(target, &issuer, false))).ok());
    // Passes may run for 30 s, far beyond the accepted 10, so a connect given up too late is still
    // answered and its time can be shown.
    const bool answered = runUntil([&] { return issuer.responses.size() == 1; }, 30.0);
    const double backgroundWait = std::chrono::duration<double>(Clock::now() - start).count();
    // Removed before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // short limit would stay in force for the tests that follow.
    unsetenv(IDLE_TIMEOUT_SETTING);

    ASSERT_TRUE(blocking.ok());
    EXPECT_EQ(blocking->error(), TIOINETResponse::FAILED);
    EXPECT_GE(blockingWait, 0.95);
    EXPECT_LT(blockingWait, 10.0) << "the blocking connect waited past its limit";
    ASSERT_TRUE(answered) << "the background connect was never given up";
    EXPECT_EQ(issuer.responses[0]->error(), TIOINETResponse::FAILED);
    EXPECT_GE(backgroundWait, 0.95);
    EXPECT_LT(backgroundWait, 10.0);
    EXPECT_EQ(Connecter::instance()->pending(), 0);
}

TEST_F(ConnectTest, WriterToAClosedPortIsBad) {
    // No pass of the loop is run, so the constructor itself must have tried the connect and met
    // the refusal. The failure shows in the state of the stream, which then has no channel.
    TIORpcWriter writer(RString("127.0.0.1"), ports.closed, false, true);
    EXPECT_TRUE(writer.stream()->bad());
    EXPECT_FALSE(writer.connected());
    EXPECT_FALSE(writer.stream()->rdbuf()->io().ok());
}

}  // namespace
