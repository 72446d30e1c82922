// Document-cache connections against the dcache test server: negotiation
// outcomes in both modes, the factory's bookkeeping, and byte-exact
// downloads and uploads through a blocking loop and through the spooler.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tioinetattr.h"
#include "common/doccache/common/dcconn.h"
#include "common/doccache/common/dcconnfactory.h"
#include "common/spool/fromtio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/spool/totio.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"
#include "support/peerprocess.h"

namespace {

// Gives each test its own Dispatcher and resets what is shared by the whole process: the idle
// limit in the environment and the stop request.
class DcConnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Several test servers close early; a write to such a socket should then return an error
        // instead of killing the test process.
        signal(SIGPIPE, SIG_IGN);
        loop_ = new Dispatcher;
        // Installed before the test makes its first connection, so that connection code asking for
        // the instance gets the loop that runUntil drives.
        Dispatcher::instance(loop_);
        setenv("QD_IDLE_TIMEOUT", "20", 1);
        // A stop outlives the test that requested it and would end the openings of the next one,
        // so it is withdrawn both here and in TearDown.
        withdrawStop();
    }
    void TearDown() override {
        // The factory is one object for the whole process. A test must therefore finish or cancel
        // each non-blocking opening before its loop is deleted.
        EXPECT_EQ(DcConnectionFactory::instance()->pending(), 0);
        // Cleared before the delete, so the instance never points at a destroyed loop.
        Dispatcher::instance(nullptr);
        delete loop_;
        unsetenv("QD_IDLE_TIMEOUT");
        withdrawStop();
    }

    static TIOINETAttributes target(int port) {
        return TIOINETAttributes(INETAddress("127.0.0.1", port));
    }

    // Runs the loop until done() holds or the time is used up. done() is asked before each pass,
    // so a condition that already holds costs no dispatch, and the last pass is still looked at
    // before giving up.
    bool runUntil(const std::function<bool()>& done, long seconds = 30) {
        long sec = seconds, usec = 0;
        while (!done()) {
            if (sec == 0 && usec == 0) return false;
            // Both values are passed by reference, and the limit works only because dispatch takes
            // the time it waited off them. Fresh values in each pass would make the wait endless.
            loop_->dispatch(sec, usec);
        }
        return true;
    }

    Dispatcher* loop_ = nullptr;
};

struct RecordingUser : DcConnectionFactoryUser {
    int dcConnectionMade(DcConnectionPtr& connection, DcConnectionFactory*) override {
        ++calls;
        // Kept so that the test can look at the connection after the callback has returned.
        made = connection;
        return 0;
    }
    int calls = 0;
    DcConnectionPtr made;
};

// A port where nobody listens: a listener that is bound and then closed.
int deadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// One server behaviour and the state and error both opening modes must end with. The same table
// drives the blocking and the non-blocking test, so a new row is checked in both.
struct NegotiationCase {
    std::vector<std::string> options;
    DcConnection::State state;
    DcConnection::Error error;
};

const NegotiationCase kNegotiations[] = {
    {{}, DcConnection::NEGOTIATED, DcConnection::ERR_OK},
    {{"--fault", "split-header=2"}, DcConnection::NEGOTIATED, DcConnection::ERR_OK},
    {{"--fault", "header-with-data"}, DcConnection::NEGOTIATED, DcConnection::ERR_OK},
    {{"--fault", "garbage-header"}, DcConnection::MYOWNERROR, DcConnection::ERR_NEGOTIATE},
    {{"--fault", "close-mid-header"}, DcConnection::MYOWNERROR, DcConnection::ERR_CLOSED},
};

std::vector<std::string> dcache(const std::vector<std::string>& options) {
    // The server's mode has to be the first argument, ahead of the options.
    std::vector<std::string> args = {"dcache"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

TEST_F(DcConnTest, BlockingNegotiationOutcomes) {
    for (const NegotiationCase& c : kNegotiations) {
        SCOPED_TRACE(c.options.empty() ? std::string("plain") : c.options.back());
        TestServer server(dcache(c.options));
        ASSERT_TRUE(server.ok());
        // Without a user, make() returns only when the opening is over, and it hands back a
        // connection even when that failed. The outcome is in its state and error.
        DcConnectionPtr connection =
            DcConnectionFactory::instance()->make(target(server.port()), nullptr);
        ASSERT_TRUE(connection.ok());
        EXPECT_EQ(connection->state(), c.state);
        EXPECT_EQ(connection->error(), c.error);
        EXPECT_STREQ(DcConnection::errorText(connection->error()),
                     DcConnection::errorText(c.error));
        // The client's own header is the 24-byte default every time.
        ASSERT_EQ(server.events("client_header").size(), 1u);
    }
}

// A cache that takes the client's header and never answers: a stop now
// ends the blocking wait for its header, requested once the cache has the
// client's; one requested before the connect ends that.
TEST_F(DcConnTest, AStopNowEndsTheBlockingWaitForTheHeader) {
    TestServer server(dcache({"--fault", "stall"}));
    ASSERT_TRUE(server.ok());
    // make() blocks this thread until the negotiation ends, so the stop has to come from a second
    // one.
    std::thread stopper([&server] {
        server.events("client_header");
        requestStop(true);
    });
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(target(server.port()), nullptr);
    // Joined before the first ASSERT: leaving the test with a joinable thread would terminate the
    // program.
    stopper.join();
    ASSERT_TRUE(connection.ok());
    EXPECT_EQ(connection->state(), DcConnection::MYOWNERROR);
    EXPECT_EQ(connection->error(), DcConnection::ERR_STOPPED);
    EXPECT_STREQ(DcConnection::errorText(connection->error()), "Stopped");

    // The stop is still in force, so this opening already fails while connecting, with a different
    // error from the one above.
    DcConnectionPtr late = DcConnectionFactory::instance()->make(target(server.port()), nullptr);
    ASSERT_TRUE(late.ok());
    EXPECT_EQ(late->state(), DcConnection::MYOWNERROR);
    EXPECT_EQ(late->error(), DcConnection::ERR_CONNECT);
    // Still the one header of the first connection; the second never got far enough to send its
    // own.
    EXPECT_EQ(server.events("client_header", 0).size(), 1u);
}

// A stop between tasks lets a slow header arrive.
TEST_F(DcConnTest, AStopBetweenTasksLetsTheNegotiationFinish) {
    TestServer server(dcache({"--fault", "split-header=5"}));
    ASSERT_TRUE(server.ok());
    // The argument makes the difference: with true the wait above was cut off, with false the
    // negotiation under way runs to its end.
    requestStop(false);
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(target(server.port()), nullptr);
    ASSERT_TRUE(connection.ok());
    EXPECT_EQ(connection->state(), DcConnection::NEGOTIATED);
}

TEST_F(DcConnTest, NonBlockingNegotiationOutcomesCallTheUserOnce) {
    for (const NegotiationCase& c : kNegotiations) {
        SCOPED_TRACE(c.options.empty() ? std::string("plain") : c.options.back());
        TestServer server(dcache(c.options));
        ASSERT_TRUE(server.ok());
        RecordingUser user;
        DcConnectionPtr immediate =
            DcConnectionFactory::instance()->make(target(server.port()), &user);
        // With a user given, an opening still in progress returns no connection; the result comes
        // through dcConnectionMade while the loop runs.
        EXPECT_FALSE(immediate.ok());
        ASSERT_TRUE(runUntil([&] { return user.calls > 0; }));
        EXPECT_EQ(user.calls, 1);
        ASSERT_TRUE(user.made.ok());
        // Failures are delivered in the same way as successes, as a connection that carries the
        // state and the error.
        EXPECT_EQ(user.made->state(), c.state);
        EXPECT_EQ(user.made->error(), c.error);
    }
}

TEST_F(DcConnTest, HeaderAndDataInOneWriteLeaveTheDataForTheFirstRead) {
    TestServer server(dcache({"--fault", "header-with-data"}));
    ASSERT_TRUE(server.ok());
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(target(server.port()), nullptr);
    ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
    char buffer[64];
    // The buffer has room for 64 bytes and gets 16: the document bytes that came along with the
    // header, without any of the header itself.
    EXPECT_EQ(connection->read(buffer, sizeof buffer), 16);
    EXPECT_EQ(std::string(buffer, 16), patternBytes(0, 16));
}

TEST_F(DcConnTest, EndpointsComeFromThePeerHeaderOrFromTheConnect) {
    // The addresses must be right in both cases; only their source changes. With --no-endpoints
    // the peer's header doesn't name them, so they have to come from the socket.
    for (bool reported : {true, false}) {
        TestServer server(reported ? dcache({}) : dcache({"--no-endpoints"}));
        ASSERT_TRUE(server.ok());
        DcConnectionPtr connection =
            DcConnectionFactory::instance()->make(target(server.port()), nullptr);
        ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
        EXPECT_EQ(connection->attributes().thatAddress.port(), server.port());
        EXPECT_STREQ(connection->attributes().thatAddress.host(), "127.0.0.1");
        EXPECT_NE(connection->attributes().thisAddress.port(), 0);
        EXPECT_EQ(connection->peerHeader().yourTCP().isSet(), reported);
        if (reported) {
            // The server's "your" address is this client's own end, so it is compared with
            // thisAddress and not with thatAddress.
            EXPECT_EQ(connection->peerHeader().yourTCP(), connection->attributes().thisAddress);
        }
    }
}

TEST_F(DcConnTest, RefusedConnectIsErrConnectInBothModes) {
    const int port = deadPort();
    DcConnectionPtr blocking = DcConnectionFactory::instance()->make(target(port), nullptr);
    EXPECT_EQ(blocking->state(), DcConnection::MYOWNERROR);
    EXPECT_EQ(blocking->error(), DcConnection::ERR_CONNECT);
    EXPECT_STREQ(DcConnection::errorText(blocking->error()), "Could not connect");

    RecordingUser user;
    DcConnectionPtr immediate = DcConnectionFactory::instance()->make(target(port), &user);
    // A refusal on the local machine may be known at once or only when the loop runs. In the first
    // case the connection is returned directly and the user must not be called as well.
    if (immediate.ok()) {
        EXPECT_EQ(immediate->error(), DcConnection::ERR_CONNECT);
        EXPECT_EQ(user.calls, 0);
    } else {
        ASSERT_TRUE(runUntil([&] { return user.calls > 0; }));
        EXPECT_EQ(user.calls, 1);
        EXPECT_EQ(user.made->error(), DcConnection::ERR_CONNECT);
    }
}

TEST_F(DcConnTest, SilentPeerEndsNegotiationAfterTheIdleLimit) {
    // Replaces the 20 seconds from SetUp before any opening starts, so the silent server costs
    // about a second per mode.
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    TestServer server(dcache({"--fault", "stall"}));
    ASSERT_TRUE(server.ok());
    DcConnectionPtr blocking =
        DcConnectionFactory::instance()->make(target(server.port()), nullptr);
    EXPECT_EQ(blocking->state(), DcConnection::MYOWNERROR);
    EXPECT_EQ(blocking->error(), DcConnection::ERR_TIMEOUT);

    RecordingUser user;
    EXPECT_FALSE(DcConnectionFactory::instance()->make(target(server.port()), &user).ok());
    // The 10 seconds are only a ceiling for the test; the opening itself should end after its
    // limit of 1.
    ASSERT_TRUE(runUntil([&] { return user.calls > 0; }, 10));
    EXPECT_EQ(user.made->error(), DcConnection::ERR_TIMEOUT);
}

// The blocking connect is given the opening's limit, 20 s or the inactivity
// limit when shorter (as its verbose line tells), and a cache whose connect
// nothing answers is ERR_CONNECT once it is out.
TEST_F(DcConnTest, TheBlockingConnectIsGivenTheOpeningLimit) {
    TestServer server(dcache({}));
    ASSERT_TRUE(server.ok());
    const struct {
        const char* setting;
        int applied;
    } cases[] = {{"19", 19}, {"20", 20}, {"21", 20}, {"600", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("QD_IDLE_TIMEOUT", c.setting, 1);
        // The limit is visible only in the verbose output, so that is switched on and stderr is
        // captured for this one call.
        verboseFlag = 1;
        testing::internal::CaptureStderr();
        DcConnectionPtr connection =
            DcConnectionFactory::instance()->make(target(server.port()), nullptr);
        const std::string lines = testing::internal::GetCapturedStderr();
        // Reset before the first ASSERT, which could leave the test and keep the flag set for
        // those that follow.
        verboseFlag = 0;
        ASSERT_TRUE(connection.ok());
        EXPECT_EQ(connection->error(), DcConnection::ERR_OK);
        EXPECT_NE(lines.find("applying timeout of " + std::to_string(c.applied) + " secs\n"),
                  std::string::npos)
            << lines;
    }

    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    // A steady clock, since a change of the system time during the wait would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    DcConnectionPtr blocking =
        DcConnectionFactory::instance()->make(target(unanswered.port()), nullptr);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(blocking->error(), DcConnection::ERR_CONNECT);
    // At least 1 second shows that the connect really waited; less than 20 shows that the shorter
    // inactivity limit was used.
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 20.0);
}

TEST_F(DcConnTest, CancelWhileNegotiatingNeverCallsTheUser) {
    TestServer server(dcache({"--fault", "stall"}));
    ASSERT_TRUE(server.ok());
    RecordingUser user;
    EXPECT_FALSE(DcConnectionFactory::instance()->make(target(server.port()), &user).ok());
    // Passes until the client's header has gone out; the server never answers.
    for (int pass = 0; pass < 200 && server.events("client_header", 0).empty(); ++pass) {
        // Set anew in each pass, because dispatch may change them. 200 passes of 20 ms limit the
        // whole wait to about 4 seconds.
        long sec = 0, usec = 20000;
        loop_->dispatch(sec, usec);
    }
    ASSERT_EQ(server.events("client_header").size(), 1u);
    // The opening must still be under way here, or the cancel below would prove nothing.
    ASSERT_EQ(DcConnectionFactory::instance()->pending(), 1);
    DcConnectionFactory::instance()->cancel(&user);
    EXPECT_EQ(DcConnectionFactory::instance()->pending(), 0);
    EXPECT_EQ(user.calls, 0);
    // The first cancel removed the user, so a second one finds no opening and aborts. The death
    // test runs in a child process, so the factory here stays as it is.
    EXPECT_DEATH(DcConnectionFactory::instance()->cancel(&user),
                 "neither connecting nor negotiating");
}

TEST(DcConnText, EveryCodeHasAText) {
    // The index is the error code, so the order must match the codes 0 to 6. The checks below take
    // -1 and 7, the nearest values outside that range.
    const char* expected[] = {"No error, why ask?",
                              "Could not connect",
                              "Negotiate failed",
                              "Connection closed",
                              "Could not get names of endpoints",
                              "Negotiation timed out",
                              "Stopped"};
    for (int code = 0; code < 7; ++code)
        EXPECT_STREQ(DcConnection::errorText(code), expected[code]);
    EXPECT_STREQ(DcConnection::errorText(-1), "Unknown error");
    EXPECT_STREQ(DcConnection::errorText(7), "Unknown error");
    // This constructor makes a connection that has already failed, so giving it "no error" is a
    // programming mistake and aborts.
    EXPECT_DEATH({ DcConnection failed(DcConnection::ERR_OK); }, "why do so though pass no error");
    EXPECT_EQ(DcConnectionFactory::instance(), DcConnectionFactory::instance());
}

// Transfers ------------------------------------------------------------------

const size_t kSizes[] = {0, 1, 4096, 4097, 10u * 1024 * 1024};

std::string readAllBlocking(DcConnection& connection) {
    std::string bytes;
    std::vector<char> buffer(65536);
    // Ends at 0, the peer's close, and also at a negative result. An error midway therefore shows
    // up as a document that is too short.
    for (int n; (n = connection.read(buffer.data(), int(buffer.size()))) > 0;)
        bytes.append(buffer.data(), size_t(n));
    return bytes;
}

// Splits a received stream into its document header and the document.
std::string documentOf(const std::string& stream, long& size) {
    QDDcHeader header;
    // add() returns how many bytes belong to the header; everything behind them is the document.
    // The caller gets the announced size through the reference, to compare it with what arrived.
    const int used = header.add(stream.data(), int(stream.size()));
    EXPECT_TRUE(header.complete());
    size = header.size();
    return stream.substr(size_t(used));
}

TEST_F(DcConnTest, DownloadsAreByteExactBlockingAndThroughTheSpooler) {
    // The sizes cover an empty document, a single byte, 4096 and one byte more, and 10 MB, which
    // can't arrive in one read of the 65536-byte buffer.
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        TestServer server(dcache({"--serve", "download", "--size", std::to_string(size)}));
        ASSERT_TRUE(server.ok());
        const std::string expected = patternBytes(0, size);
        long announced = -1;
        {
            // Lives in its own block, so the first connection is let go before the second one to
            // the same server is opened.
            DcConnectionPtr connection =
                DcConnectionFactory::instance()->make(target(server.port()), nullptr);
            ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
            const std::string document = documentOf(readAllBlocking(*connection), announced);
            EXPECT_EQ(document.size(), size);
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings on a
            // failure, up to 10 MB each.
            EXPECT_TRUE(document == expected);
            EXPECT_EQ(announced, long(size));
        }
        DcConnectionPtr connection =
            DcConnectionFactory::instance()->make(target(server.port()), nullptr);
        ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
        SpoolerPtr spooler(new Spooler);
        FromTIOArgs args;
        // A raw pointer; the connection is declared before the spooler and so is destroyed after
        // it.
        args.io = connection.get();
        spooler->from(new FromTransparentIO(args));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        // begin() only starts the transfer; the data moves while runUntil dispatches. The results
        // are read once ended() holds and before end().
        spooler->begin();
        ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
        EXPECT_TRUE(spooler->error().ok()) << spooler->error().dcCode();
        const std::string document = documentOf(sink->bytes, announced);
        EXPECT_TRUE(document == expected);
        // The spooled count includes the document header, so it is compared with all the bytes
        // received and not with the document's size.
        EXPECT_EQ(spooler->spooled(), long(sink->bytes.size()));
        spooler->end();
    }
}

TEST_F(DcConnTest, UploadsAreByteExactBlockingAndThroughTheSpooler) {
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        TestServer server(dcache({"--serve", "upload"}));
        ASSERT_TRUE(server.ok());
        const std::string document = patternBytes(3, size);
        // The server reports only a count and a checksum, so the content is compared through its
        // CRC and not byte by byte.
        const std::string crc = std::to_string(crc32Of(document));
        {
            DcConnectionPtr connection =
                DcConnectionFactory::instance()->make(target(server.port()), nullptr);
            ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
            QDDcHeader header(0);
            // The header announces the exact size of the document that follows it in the same
            // stream.
            header.refno(5).size(long(size));
            OBuffer out(64);
            header.write(out);
            std::string stream(out.data(), size_t(out.length()));
            stream += document;
            size_t written = 0;
            while (written < stream.size()) {
                // write() may take fewer bytes than offered, so each pass goes on behind what was
                // accepted. Stopping on 0 or less keeps a dead connection from looping forever.
                const int n =
                    connection->write(stream.data() + written, int(stream.size() - written));
                ASSERT_GT(n, 0);
                written += size_t(n);
            }
        }
        std::vector<std::string> uploads = server.events("upload", 1);
        ASSERT_EQ(uploads.size(), 1u);
        // The count must be that of the document alone, without the header sent in front of it.
        EXPECT_EQ(TestServer::field(uploads[0], "bytes"), std::to_string(size));
        EXPECT_EQ(TestServer::field(uploads[0], "crc32"), crc);
        EXPECT_EQ(TestServer::field(uploads[0], "refno"), "5");

        {
            DcConnectionPtr connection =
                DcConnectionFactory::instance()->make(target(server.port()), nullptr);
            ASSERT_EQ(connection->state(), DcConnection::NEGOTIATED);
            SpoolerPtr spooler(new Spooler);
            // Here the header isn't written by hand: the source gets the number 9, and the server
            // has to report it for this upload.
            spooler->from(new MemorySource(document, 9));
            SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, connection.get(), -1));
            spooler->to(sink.get());
            spooler->begin();
            ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
            EXPECT_TRUE(spooler->error().ok());
            // An ended spooler doesn't tell whether everything was written, so the sink's own
            // state is checked as well.
            EXPECT_EQ(sink->state(), To::FINISHED);
            spooler->end();
        }
        uploads = server.events("upload", 2);
        ASSERT_EQ(uploads.size(), 2u);
        EXPECT_EQ(TestServer::field(uploads[1], "bytes"), std::to_string(size));
        EXPECT_EQ(TestServer::field(uploads[1], "crc32"), crc);
        // The numbers 5 and 9 tell the two uploads apart, as their size and checksum are the same.
        EXPECT_EQ(TestServer::field(uploads[1], "refno"), "9");
    }
}

}  // namespace
