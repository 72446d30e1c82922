// When an RPC connection is all the event loop serves, a caller's wait for
// the reply is the read that takes it.  These tests drive the peer end of a
// loopback connection by hand (text mode) and check that the wait keeps what
// the select() wait gave: limits, split and bundled replies, the peer's
// close, signals, and every other source still served.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Dispatch/tiorpcreader.h"
#include "common/Dispatch/tiorpcwriter.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/interrupter.h"
#include "loopfixture.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Seen {
    uint32_t number;
    int type;
    std::string arguments;
};

class Recorder : public TIORpcReader {
  public:
    explicit Recorder(TIOrpcstream* stream) : TIORpcReader(stream, 8) {
        for (int type = 0; type < count(); ++type) setHandler(type, &Recorder::record);
    }
    void connectionClosed(TransparentIO*) override { ++closed; }

    std::vector<Seen> seen;
    int closed = 0;
    bool nestPass = false;  // the next handler runs a pass of its own first

  private:
    static void record(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        auto* self = static_cast<Recorder*>(reader);
        if (self->nestPass) {
            self->nestPass = false;
            long sec = 0, usec = 100000;
            Dispatcher::instance()->dispatch(sec, usec);
        }
        std::string arguments(size_t(header->length()), '\0');
        stream->read(&arguments[0], header->length());
        static_cast<Recorder*>(reader)->seen.push_back(
            {header->number(), header->type(), arguments});
    }
};

// A text-mode frame: length field, number, type, arguments.
std::string frame(uint32_t number, int type, const std::string& arguments) {
    const std::string rest = std::to_string(number) + " " + std::to_string(type) + " " + arguments;
    char field[16];
    std::snprintf(field, sizeof field, "%10zu ", 11 + rest.size());
    return field + rest;
}

struct Counter : IOHandler {
    int timers = 0;
    void timerExpired(long, long) override { ++timers; }
};

struct Writable : TransparentIOUser {
    int outputs = 0;
    void inputReady(TransparentIO*) override {}
    void outputReady(TransparentIO*) override { ++outputs; }
};

class AwaitedReplyTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        int port = 0;
        const int listener = listenLoopback(port);
        ASSERT_GE(listener, 0);
        const int client = connectLoopback(port);
        peer_ = acceptWithin(listener);
        close(listener);
        ASSERT_GE(client, 0);
        ASSERT_GE(peer_, 0);
        ASSERT_EQ(write(peer_, "F", 1), 1);  // text mode
        socket_ = new Socket(client);
        channel_ = new TransparentSocketIO(socket_);
        writer_ = std::make_unique<TIORpcWriter>(channel_, false, false);
        ASSERT_TRUE(writer_->connected());
        reader_ = std::make_unique<Recorder>(writer_->stream());
        char letter;
        ASSERT_EQ(read(peer_, &letter, 1), 1);
    }
    void TearDown() override {
        reader_.reset();
        if (channel_.ok()) {
            channel_->registerInput(nullptr);
            channel_->registerOutput(nullptr);
        }
        channel_ = nullptr;
        writer_.reset();
        socket_ = nullptr;
        if (peer_ >= 0) close(peer_);
        LoopTest::TearDown();
    }
    void request(uint32_t number, const std::string& text) {
        *writer_->stream() << TIORpcOHeader(number, 1);
        *writer_->stream() << text.c_str();
        writer_->stream()->flush();
    }
    // The reply wait went through the read: the descriptor stayed blocking.
    bool waitedInRead() const {
        return socket_->keepsDescriptorBlocking() && getBlocking(socket_->fd()) == 1;
    }
    bool waitForSeen(size_t count) {
        return runUntil([&] { return reader_->seen.size() >= count || reader_->closed; }, 5.0);
    }

    int peer_ = -1;
    SmartPtr<Socket> socket_;
    TransparentIOPtr channel_;
    std::unique_ptr<TIORpcWriter> writer_;
    std::unique_ptr<Recorder> reader_;
};

TEST_F(AwaitedReplyTest, ReplySplitOverManySegmentsArrivesWhole) {
    const int peer = peer_;
    const std::string reply = frame(1, 2, "split reply");
    std::thread answer([peer, reply] {
        // Answers only once the request came: the caller is waiting by then.
        char request[256];
        if (read(peer, request, sizeof request) <= 0) return;
        for (char byte : reply) {
            (void)!write(peer, &byte, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    request(1, "question");
    EXPECT_TRUE(waitForSeen(1));
    answer.join();
    ASSERT_EQ(reader_->seen.size(), 1u);
    EXPECT_EQ(reader_->seen[0].number, 1u);
    EXPECT_EQ(reader_->seen[0].type, 2);
    EXPECT_EQ(reader_->seen[0].arguments, "split reply");
    EXPECT_EQ(reader_->closed, 0);
    EXPECT_TRUE(waitedInRead());
}

TEST_F(AwaitedReplyTest, ReplyAndTheNextRequestInOneSegmentAreBothServed) {
    const std::string both = frame(1, 2, "reply") + frame(9, 3, "request");
    ASSERT_EQ(write(peer_, both.data(), both.size()), ssize_t(both.size()));
    long sec = 5, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    ASSERT_EQ(reader_->seen.size(), 1u);
    EXPECT_TRUE(loop().isReady(socket_->fd(), DISPATCH_READ));
    // The second is served from the buffer: the peer sends nothing more.
    sec = 5, usec = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_LT(secondsSince(start), 4.0);
    ASSERT_EQ(reader_->seen.size(), 2u);
    EXPECT_EQ(reader_->seen[1].number, 9u);
    EXPECT_EQ(reader_->seen[1].arguments, "request");
    EXPECT_TRUE(waitedInRead());
}

TEST_F(AwaitedReplyTest, PassInsideAHandlerLeavesTheRequestBeingReadAlone) {
    // The arguments look like a request of their own: a pass that read
    // them as one would serve a request nobody sent.
    const std::string lookalike = frame(7, 3, "");
    reader_->nestPass = true;
    const std::string both = frame(1, 2, lookalike) + frame(2, 2, "next");
    ASSERT_EQ(write(peer_, both.data(), both.size()), ssize_t(both.size()));
    EXPECT_TRUE(waitForSeen(2));
    ASSERT_EQ(reader_->seen.size(), 2u);
    EXPECT_EQ(reader_->seen[0].arguments, lookalike);
    EXPECT_EQ(reader_->seen[1].number, 2u);
    EXPECT_EQ(reader_->seen[1].arguments, "next");
    EXPECT_EQ(reader_->closed, 0);
}

TEST_F(AwaitedReplyTest, SilentPeerEndsThePassAtItsLimitNotBefore) {
    struct Case {
        long sec, usec;
    };
    // A receive time-out may end a clock tick early; the pass may not.
    for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{0, 300000}, Case{1, 0}}) {
        SCOPED_TRACE(std::to_string(c.sec) + " s " + std::to_string(c.usec) + " us");
        long sec = c.sec, usec = c.usec;
        const auto start = Clock::now();
        EXPECT_FALSE(loop().dispatch(sec, usec));
        const double limit = double(c.sec) + double(c.usec) / 1e6;
        EXPECT_GE(secondsSince(start), limit);
        EXPECT_LT(secondsSince(start), limit + 2.0);
        EXPECT_EQ(sec, 0);
        EXPECT_EQ(usec, 0);
        EXPECT_TRUE(waitedInRead());
    }
    EXPECT_TRUE(reader_->seen.empty());
    EXPECT_EQ(reader_->closed, 0);
}

// A stop now ends the wait in the read as the select() wait: the pass
// serves nothing and says so, whether the stop came before or during it;
// a stop between tasks lets the reply come.
class AwaitedReplyStopTest : public AwaitedReplyTest {
  protected:
    void SetUp() override {
        withdrawStop();
        AwaitedReplyTest::SetUp();
    }
    void TearDown() override {
        AwaitedReplyTest::TearDown();
        withdrawStop();
    }
};

TEST_F(AwaitedReplyStopTest, AStopNowEndsAWaitWithoutLimit) {
    for (const StopMoment moment : {StopMoment::BEFORE, StopMoment::DURING}) {
        SCOPED_TRACE(momentName(moment));
        withdrawStop();
        EXPECT_FALSE(callStopped(moment, [&] { return loop().dispatch(); }));
        EXPECT_TRUE(reader_->seen.empty());
        EXPECT_EQ(reader_->closed, 0);
    }
    // The first pass waited in the read.
    EXPECT_TRUE(waitedInRead());
}

TEST_F(AwaitedReplyStopTest, AStopBetweenTasksLetsTheReplyCome) {
    const std::string reply = frame(1, 2, "late");
    WhenAsleep peer([&] {
        requestStop(false);
        (void)!write(peer_, reply.data(), reply.size());
    });
    EXPECT_TRUE(loop().dispatch());
    peer.join();
    ASSERT_EQ(reader_->seen.size(), 1u);
    EXPECT_EQ(reader_->seen[0].arguments, "late");
    EXPECT_TRUE(waitedInRead());
}

TEST_F(AwaitedReplyTest, PeerThatClosesIsReportedOnceAndTheDescriptorIsReleased) {
    long sec = 0, usec = 200000;
    EXPECT_FALSE(loop().dispatch(sec, usec));
    ASSERT_TRUE(waitedInRead());
    close(peer_);
    peer_ = -1;
    EXPECT_TRUE(runUntil([&] { return reader_->closed > 0; }, 5.0));
    EXPECT_EQ(reader_->closed, 1);
    // The reader went: later blocking reads wait as before the waits, with
    // the receive time-out the connection was made with (the waits in the
    // read set their limit, and the descriptor gets its own back).
    EXPECT_EQ(channel_->reader(), nullptr);
    EXPECT_FALSE(socket_->keepsDescriptorBlocking());
    timeval timeout{-1, -1};
    socklen_t size = sizeof timeout;
    ASSERT_EQ(getsockopt(socket_->fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &size), 0);
    EXPECT_EQ(timeout.tv_sec, kPeerWaitMs / 1000);
    EXPECT_EQ(timeout.tv_usec, 0);
}

TEST_F(AwaitedReplyTest, SignalsNeitherEndTheWaitEarlyNorExtendIt) {
    Interrupter interrupter(2, nullptr);
    long sec = 1, usec = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(loop().dispatch(sec, usec));
    EXPECT_GE(secondsSince(start), 1.0);
    EXPECT_LT(secondsSince(start), 3.0);
    interrupter.join();
    EXPECT_EQ(Interrupter::delivered().load(), 2);
    EXPECT_EQ(sec, 0);
    EXPECT_EQ(usec, 0);
}

TEST_F(AwaitedReplyTest, EveryOtherSourceKeepsTheSelectWaitAndIsServed) {
    struct Case {
        const char* name;
        std::function<void()> add;
        std::function<bool()> served;
        std::function<void()> remove;
        long limit;  // seconds
    };
    int readEnd = -1, writeEnd = -1;
    makePipe(readEnd, writeEnd);
    RecordingHandler pipeHandler;
    Counter timer;
    Writable writer;
    struct NoChild : ChildHandler {
        void childExited(int, int) override {}
    } child;
    const Case cases[] = {
        {"input on another descriptor",
         [&] {
             loop().link(readEnd, DISPATCH_READ, &pipeHandler);
             ASSERT_EQ(write(writeEnd, "x", 1), 1);
         },
         [&] { return pipeHandler.count('r') == 1; }, [&] { loop().unlink(readEnd); }, 5},
        {"timer due within the limit", [&] { loop().startTimer(0, 50000, &timer); },
         [&] { return timer.timers == 1; }, [] {}, 5},
        {"writer on the same channel", [&] { channel_->registerOutput(&writer); },
         [&] { return writer.outputs == 1; }, [&] { channel_->registerOutput(nullptr); }, 5},
        {"child", [&] { loop().registerChild(getpid() + 100000, &child); }, [] { return true; },
         [&] { loop().unregisterChild(getpid() + 100000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.add();
        long sec = c.limit, usec = 0;
        const auto start = Clock::now();
        loop().dispatch(sec, usec);
        EXPECT_FALSE(hung()) << "the pass did not end at its limit of " << c.limit << " s";
        EXPECT_TRUE(c.served());
        EXPECT_LT(secondsSince(start), double(c.limit) * 0.8 + 0.5);
        EXPECT_FALSE(socket_->keepsDescriptorBlocking());
        c.remove();
    }
    // The control: a timer due after the limit leaves the wait to the read.
    loop().startTimer(60, 0, &timer);
    long sec = 0, usec = 100000;
    loop().dispatch(sec, usec);
    EXPECT_TRUE(waitedInRead());
    EXPECT_EQ(timer.timers, 1);
    loop().stopTimer(&timer);
}

}  // namespace
