/*
 * Runs a TransparentSocketIO on one end of a connected local socket pair, while the tests write
 * to, read from or close the other end. Registering a reader or writer links the channel to the
 * loop; a dispatch then calls the channel, which calls the registered user. Counting records those
 * calls for the tests to check. Both users are unregistered before the channel is released and the
 * loop fixture torn down.
 */
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/Dispatch/tsockio.h"
#include "loopfixture.h"

namespace {

struct Counting : TransparentIOUser {
    // lastRead starts at -2 so that 0, the end of input, can't be confused with no read at all.
    int inputs = 0, outputs = 0, lastRead = -2;
    bool unregisterAtEof = false;
    bool reads = true;
    void inputReady(TransparentIO* io) override {
        ++inputs;
        if (!reads) return;
        char buffer[16];
        lastRead = io->read(buffer, sizeof buffer);
        // A socket at end of file stays readable, so a reader left registered would be called
        // again in later passes.
        if (lastRead == 0 && unregisterAtEof) io->registerInput(nullptr);
    }
    void outputReady(TransparentIO*) override { ++outputs; }
};

class SocketChannelTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        mine_ = new Socket(pair[0]);
        peer_ = new Socket(pair[1]);
        channel_ = new TransparentSocketIO(mine_);
    }
    void TearDown() override {
        // The loop has the channel as its handler while a user is registered, so both links go
        // before the reference does. Passing nullptr is allowed even if nothing is registered.
        channel_->registerInput(nullptr);
        channel_->registerOutput(nullptr);
        channel_ = nullptr;
        LoopTest::TearDown();
    }
    SmartPtr<Socket> mine_, peer_;
    SmartPtr<TransparentSocketIO> channel_;
};

// The descriptor is non-blocking as long as either user is registered and blocking again once both
// are gone. Reader and writer have separate links in the loop, so removing one leaves the other in
// place.
TEST_F(SocketChannelTest, RegistrationsDecideLinksAndBlockingMode) {
    Counting reader, writer;
    const int fd = mine_->fd();
    EXPECT_TRUE(mine_->isBlocking());
    channel_->registerInput(&reader);
    EXPECT_FALSE(mine_->isBlocking());
    EXPECT_EQ(loop().handler(fd, DISPATCH_READ), channel_.get());
    channel_->registerOutput(&writer);
    channel_->registerInput(nullptr);
    EXPECT_FALSE(mine_->isBlocking());  // the writer is still there
    EXPECT_EQ(loop().handler(fd, DISPATCH_READ), nullptr);
    EXPECT_EQ(loop().handler(fd, DISPATCH_WRITE), channel_.get());
    channel_->registerInput(nullptr);  // nothing to do
    channel_->registerOutput(nullptr);
    EXPECT_TRUE(mine_->isBlocking());
    EXPECT_EQ(loop().handler(fd, DISPATCH_WRITE), nullptr);
}

TEST_F(SocketChannelTest, InputAndEndOfFileReachTheReader) {
    Counting reader;
    reader.unregisterAtEof = true;
    channel_->registerInput(&reader);
    ASSERT_EQ(peer_->write("hi", 2), 2);
    EXPECT_TRUE(runUntil([&] { return reader.inputs == 1; }, 1.0));
    EXPECT_EQ(reader.lastRead, 2);
    peer_->close();
    EXPECT_TRUE(runUntil([&] { return reader.lastRead == 0; }, 1.0));
    // The reader removed itself from inside its own inputReady() call.
    EXPECT_EQ(channel_->reader(), nullptr);
}

TEST_F(SocketChannelTest, SetReadyHackCallsTheReaderWithoutInput) {
    Counting reader;
    reader.reads = false;  // a read without input would wait for it
    channel_->registerInput(&reader);
    EXPECT_TRUE(channel_->doTheHack(TransparentIO::HACK_SET_READY_INPUT));
    // dispatch() leaves the unused time in sec and usec. Of the 1000000 us given, more than half
    // must remain; a wait of 0.6 s would leave 400000 and fail.
    long sec = 1, usec = 0;
    EXPECT_TRUE(loop().dispatch(sec, usec));
    EXPECT_EQ(reader.inputs, 1);
    EXPECT_GT(sec * 1000000 + usec, 500000);  // did not wait
    channel_->registerInput(nullptr);
    // Without a reader the request is still accepted.
    EXPECT_TRUE(channel_->doTheHack(TransparentIO::HACK_SET_READY_INPUT));
}

TEST_F(SocketChannelTest, EgoistServesOnlyThisChannelAndRestores) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SmartPtr<Socket> otherSocket(new Socket(pair[0])), otherPeer(new Socket(pair[1]));
    SmartPtr<TransparentSocketIO> other(new TransparentSocketIO(otherSocket));
    Counting mineReader, otherReader;
    channel_->registerInput(&mineReader);
    other->registerInput(&otherReader);
    // Input waits on the other channel before egoist mode starts, so an ordinary pass would serve
    // it.
    ASSERT_EQ(otherPeer->write("x", 1), 1);
    channel_->egoist(true);
    long sec = 0, usec = 100000;
    loop().dispatch(sec, usec);
    EXPECT_EQ(otherReader.inputs, 0);
    channel_->egoist(false);
    // The byte was held back, not lost: it is still in the socket and reaches its reader once the
    // mode is off.
    EXPECT_TRUE(runUntil([&] { return otherReader.inputs == 1; }, 1.0));
    other->registerInput(nullptr);
}

TEST_F(SocketChannelTest, MisuseIsFatal) {
    Counting reader;
    channel_->registerInput(&reader);
    // EXPECT_DEATH runs its statement in a child process, so the parent keeps its single
    // registration from above. The messages are regular expressions, hence the escaped
    // parentheses.
    EXPECT_DEATH(channel_->registerInput(&reader),
                 "TransparentSocketIO::registerInput\\(non-nil\\): already registered");
    EXPECT_DEATH(channel_->doTheHack(TransparentIO::Hack(7)), "unsupported hack called");
    EXPECT_DEATH(channel_->inputReady(999),
                 "TransparentSocketIO::inputReady\\(\\): not my fd: 999");
    EXPECT_DEATH(new TransparentSocketIO(SmartPtr<Socket>(new Socket)),
                 "socket not allocated or not open");
    channel_->registerInput(nullptr);
}

// The RPC reader may keep the descriptor blocking so that its read is the
// wait; a sink's vector write on that channel must still never wait.
TEST_F(SocketChannelTest, VectorWriteNeverWaitsOnADescriptorKeptBlocking) {
    Counting reader, writer;
    channel_->registerInput(&reader);
    channel_->registerOutput(&writer);
    // Registration made the descriptor non-blocking; this call turns it back while both users stay
    // registered, and the next line checks the descriptor itself.
    ASSERT_TRUE(mine_->keepDescriptorBlocking(true));
    ASSERT_TRUE(Socket::check_blocking_(mine_->fd()));
    alarm(20);  // a write that waits would hang here for ever
    static char block[65536];
    iovec vector[2] = {{block, sizeof block}, {block, sizeof block}};
    int total = 0, last = -1;
    // Each round offers 128 KiB, so the limit is 512 MiB, which still fits the int total. A result
    // of 0 means the socket took nothing and ends the loop; a negative one fails the test.
    for (int round = 0; round < 4096 && last != 0; ++round) {
        last = channel_->tryWritev(vector, 2);
        ASSERT_GE(last, 0);
        total += last;
    }
    // Cancels the pending alarm, which would otherwise end the whole test process during a later
    // test.
    alarm(0);
    EXPECT_EQ(last, 0);  // the peer reads nothing: the socket filled up
    EXPECT_GT(total, 0);
    char sink[4096];
    ASSERT_GT(peer_->read(sink, sizeof sink), 0);
    ASSERT_TRUE(mine_->keepDescriptorBlocking(false));
}

}  // namespace
