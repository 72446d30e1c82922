// A socket channel calls its reader again at once while the reader's reads
// fill its buffer (or all the buffers of a vector read) and more input
// waits.

#include <sys/socket.h>
#include <sys/uio.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Dispatch/tsockio.h"
#include "loopfixture.h"

namespace {

struct ChunkReader : TransparentIOUser {
    int chunk = 16;
    int pieces = 0;  // more than 0: one vector read into that many parts of chunk
    int calls = 0;
    int lastRead = -2;
    std::string got;
    std::function<void(TransparentIO*)> afterRead;
    void inputReady(TransparentIO* io) override {
        ++calls;
        std::string buffer(size_t(chunk), '\0');
        if (pieces > 0) {
            std::vector<iovec> parts;
            const size_t part = size_t(chunk / pieces);
            for (int i = 0; i < pieces; ++i) parts.push_back({&buffer[size_t(i) * part], part});
            lastRead = io->readv(parts.data(), pieces);
        } else {
            lastRead = io->read(&buffer[0], chunk);
        }
        if (lastRead > 0) got.append(buffer, 0, size_t(lastRead));
        if (afterRead) afterRead(io);
    }
    void outputReady(TransparentIO*) override {}
};

class ReadRoundsTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        reconnect();
    }
    void TearDown() override {
        release();
        LoopTest::TearDown();
    }
    void reconnect() {
        release();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        peer_ = new Socket(pair[1]);
        channel_ = new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0])));
    }
    void release() {
        if (channel_.ok()) channel_->registerInput(nullptr);
        channel_ = nullptr;
        peer_ = nullptr;
    }
    void peerSends(size_t bytes) {
        std::string data;
        for (size_t i = 0; i < bytes; ++i) data += char('a' + i % 26);
        ASSERT_EQ(peer_->write(data.data(), int(data.size())), int(data.size()));
    }
    // One pass that must find input.
    void onePass() {
        long sec = 2, usec = 0;
        ASSERT_TRUE(loop().dispatch(sec, usec));
    }

    SmartPtr<Socket> peer_;
    SmartPtr<TransparentSocketIO> channel_;
};

TEST_F(ReadRoundsTest, OnePassReadsWhileReadsFillTheBuffer) {
    struct Case {
        size_t sent;
        int calls;     // in the first pass
        int lastRead;  // of the first pass
    };
    const int most = TransparentSocketIO::MAX_READ_ROUNDS;
    const Case cases[] = {
        {15, 1, 15},                        // a short read ends the rounds
        {16, 1, 16},                        // full, but nothing more waits
        {17, 2, 1},                         // one byte more: one more round
        {48, 3, 16},                        // ends exactly on a full read
        {size_t(16 * most), most, 16},      // the limit, all full
        {size_t(16 * most + 1), most, 16},  // beyond it: the next pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        reconnect();
        ChunkReader reader;
        channel_->registerInput(&reader);
        peerSends(c.sent);
        onePass();
        EXPECT_EQ(reader.calls, c.calls);
        EXPECT_EQ(reader.lastRead, c.lastRead);
        if (c.sent > size_t(16 * most)) {
            onePass();
            EXPECT_EQ(reader.lastRead, 1);
        }
        EXPECT_EQ(reader.got.size(), c.sent);
    }
}

TEST_F(ReadRoundsTest, VectorReadsFillTheirBuffersInTurnAndCountAsOneRead) {
    struct Case {
        size_t sent;
        int calls;
        int lastRead;
    };
    // Two buffers of 8 bytes: full only when both are.
    for (const Case& c : {Case{7, 1, 7}, Case{15, 1, 15}, Case{16, 1, 16}, Case{17, 2, 1}}) {
        SCOPED_TRACE(c.sent);
        reconnect();
        ChunkReader reader;
        reader.pieces = 2;
        channel_->registerInput(&reader);
        peerSends(c.sent);
        onePass();
        EXPECT_EQ(reader.calls, c.calls);
        EXPECT_EQ(reader.lastRead, c.lastRead);
        std::string expected;
        for (size_t i = 0; i < c.sent; ++i) expected += char('a' + i % 26);
        EXPECT_EQ(reader.got, expected);
    }
}

TEST_F(ReadRoundsTest, EndOfInputAfterAFullReadReachesTheReaderInTheNextPass) {
    ChunkReader reader;
    channel_->registerInput(&reader);
    peerSends(16);
    peer_->close();
    onePass();
    EXPECT_EQ(reader.calls, 1);
    EXPECT_EQ(reader.lastRead, 16);
    onePass();
    EXPECT_EQ(reader.calls, 2);
    EXPECT_EQ(reader.lastRead, 0);
}

TEST_F(ReadRoundsTest, ReaderThatReleasesTheChannelEndsTheRounds) {
    ChunkReader reader;
    reader.afterRead = [&](TransparentIO* io) {
        io->registerInput(nullptr);
        channel_ = nullptr;  // the last reference: the channel goes now
    };
    channel_->registerInput(&reader);
    peerSends(64);
    onePass();
    EXPECT_EQ(reader.calls, 1);
    EXPECT_FALSE(channel_.ok());
}

TEST_F(ReadRoundsTest, ReaderThatAsksForTheNextPassEndsTheRounds) {
    ChunkReader reader;
    reader.afterRead = [](TransparentIO* io) {
        io->doTheHack(TransparentIO::HACK_SET_READY_INPUT);
    };
    channel_->registerInput(&reader);
    peerSends(64);
    onePass();
    EXPECT_EQ(reader.calls, 1);
    onePass();
    EXPECT_EQ(reader.calls, 2);
}

TEST_F(ReadRoundsTest, ReaderThatUnregistersEndsTheRounds) {
    ChunkReader reader;
    reader.afterRead = [](TransparentIO* io) { io->registerInput(nullptr); };
    channel_->registerInput(&reader);
    peerSends(64);
    onePass();
    EXPECT_EQ(reader.calls, 1);
}

}  // namespace
