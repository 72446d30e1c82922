// The RPC stream buffer on its own, over one end of a socket pair: the
// request reader at its limits in both modes, and the put area's rules for
// open and finished requests. The peer end is read and written directly, so
// every check is synchronous.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/Dispatch/tiorpcbuf.h"
#include "common/Dispatch/tsockio.h"
#include "common/utils/verbose.h"
#include "loopfixture.h"

namespace {

// A length field as the peer writes it: ten columns and a blank, or four
// bytes in this host's order.
std::string lengthField(bool binary, long length) {
    if (binary) {
        const int32_t value = int32_t(length);
        return std::string(reinterpret_cast<const char*>(&value), 4);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%10ld ", length);
    return text;
}

// A whole frame of the given length: its field and filler after it.
std::string frameOf(bool binary, long length) {
    std::string frame = lengthField(binary, length);
    frame.resize(size_t(length), binary ? '\0' : '0');
    if (!binary && length >= 15) frame.replace(11, 4, "7 3 ");  // number and type
    return frame;
}

class RpcBufferTest : public LoopTest {
  protected:
    void open(bool binary) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // A read that finds nothing fails after this instead of hanging.
        timeval limit{10, 0};
        setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        peer_ = new Socket(pair[1]);
        received_ = 0;
        channel_ = new TransparentSocketIO(new Socket(pair[0]));
        stream_ = std::make_unique<TIOrpcstream>();
        stream_->attach(channel_);
        stream_->binary(binary);
    }
    void TearDown() override {
        stream_.reset();
        channel_ = nullptr;
        peer_ = nullptr;
        verboseFlag = 0;
        LoopTest::TearDown();
    }
    TIOrpcbuf& buffer() { return *stream_->rdbuf(); }

    // The peer sends bytes; the buffer reads until it holds all it was sent.
    void receive(const std::string& bytes) {
        ASSERT_EQ(write(peer_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        received_ += bytes.size();
        while (size_t(buffer().available()) < received_) {
            ASSERT_EQ(buffer().fill(), 0);
        }
    }
    // What has reached the peer so far (a socket pair delivers at once).
    std::string sentToPeer() {
        int count = 0;
        EXPECT_EQ(ioctl(peer_->fd(), FIONREAD, &count), 0);
        std::string bytes(size_t(count), '\0');
        if (count > 0) {
            EXPECT_EQ(read(peer_->fd(), &bytes[0], size_t(count)), count);
        }
        return bytes;
    }

    SmartPtr<Socket> peer_;
    TransparentIOPtr channel_;
    std::unique_ptr<TIOrpcstream> stream_;
    size_t received_ = 0;
};

const long kMax = TIOrpcbuf::MAX_REQUEST;

// The shortest request is its length field, number and type (15 bytes in
// text mode, 12 in binary); the longest is 64 MiB. A length outside that
// range can never be read, so the connection is beyond repair.
TEST_F(RpcBufferTest, RequestLengthsAtBothLimitsInBothModes) {
    struct Case {
        bool binary;
        long length;
        size_t buffered;  // bytes of the frame the peer has sent
        int result;
        bool malformed;
    };
    const Case cases[] = {
        {false, 15, 15, 0, false},       {false, 15, 14, -1, false},
        {false, 14, 14, -1, true},       {false, 0, 15, -1, true},
        {false, -15, 15, -1, true},      {false, kMax, 15, -1, false},
        {false, kMax + 1, 15, -1, true}, {true, 12, 12, 0, false},
        {true, 12, 11, -1, false},       {true, 11, 11, -1, true},
        {true, 0, 12, -1, true},         {true, -12, 12, -1, true},
        {true, kMax, 12, -1, false},     {true, kMax + 1, 12, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.binary ? "binary " : "text ") + std::to_string(c.length) + ", " +
                     std::to_string(c.buffered) + " bytes buffered");
        open(c.binary);
        std::string frame = lengthField(c.binary, c.length);
        frame.resize(c.buffered, c.binary ? '\0' : '0');
        receive(frame);
        EXPECT_EQ(buffer().read_request(), c.result);
        EXPECT_EQ(buffer().malformed(), c.malformed);
        if (c.result == 0) {
            EXPECT_EQ(buffer().requestLength(), c.length);
        }
        // Nothing is consumed, and a refused length stays refused.
        EXPECT_EQ(buffer().available(), int(c.buffered));
        EXPECT_EQ(buffer().read_request(), c.result);
        // A length alone never sizes the get area.
        EXPECT_EQ(buffer().getAreaSize(), TIOrpcbuf::INITIAL_SIZE);
        TearDown();
        SetUp();
    }
}

// A text length field that counts only itself is shorter than any request
// can be: refused, where a buffer that checked only for a positive length
// would call it complete.
TEST_F(RpcBufferTest, TextLengthFieldAloneIsRefusedAsShorterThanAHeader) {
    open(false);
    receive(lengthField(false, 11));
    EXPECT_EQ(buffer().read_request(), -1);
    EXPECT_TRUE(buffer().malformed());
}

TEST_F(RpcBufferTest, IncompleteLengthFieldWaitsWithoutTrace) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        open(binary);
        verboseFlag = 1;
        const std::string field = lengthField(binary, 40);
        receive(field.substr(0, field.size() - 1));
        testing::internal::CaptureStderr();
        const int result = buffer().read_request();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(buffer().malformed());
        receive(field.substr(field.size() - 1) + std::string(39, '\0'));
        EXPECT_EQ(buffer().read_request(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(RpcBufferTest, BinaryRequestOneByteShortWaitsWithItsTrace) {
    open(true);
    verboseFlag = 1;
    const std::string frame = frameOf(true, 30);
    receive(frame.substr(0, 29));
    testing::internal::CaptureStderr();
    const int result = buffer().read_request();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TIOrpcbuf::read_request(): navail < length\n");
    EXPECT_EQ(result, -1);
    receive(frame.substr(29));
    EXPECT_EQ(buffer().read_request(), 0);
    EXPECT_EQ(buffer().requestLength(), 30);
}

// A peer's length field decides no allocation: the get area grows (doubling)
// only as the request's bytes arrive, and holds the whole request at last.
TEST_F(RpcBufferTest, LongerRequestGrowsTheGetAreaAsItArrives) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        open(binary);
        const std::string frame = frameOf(binary, 5000);
        receive(frame.substr(0, 15));
        EXPECT_EQ(buffer().read_request(), -1);
        EXPECT_EQ(buffer().getAreaSize(), TIOrpcbuf::INITIAL_SIZE);
        receive(frame.substr(15, TIOrpcbuf::INITIAL_SIZE - 15));
        EXPECT_EQ(buffer().getAreaSize(), TIOrpcbuf::INITIAL_SIZE);
        receive(frame.substr(TIOrpcbuf::INITIAL_SIZE));
        EXPECT_EQ(buffer().read_request(), 0);
        EXPECT_EQ(buffer().requestLength(), 5000);
        EXPECT_EQ(buffer().getAreaSize(), 4 * TIOrpcbuf::INITIAL_SIZE);
        TearDown();
        SetUp();
    }
}

TEST_F(RpcBufferTest, OpenRequestIsNeverSentInPart) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        open(binary);
        const int width = binary ? 4 : 11;
        ASSERT_EQ(buffer().begin_request(), 0);
        const std::string body(5000, 'b');
        stream_->write(body.data(), std::streamsize(body.size()));
        EXPECT_EQ(sentToPeer(), "");
        EXPECT_EQ(buffer().putAreaSize(), 8128);  // 2032 doubled twice
        stream_->flush();
        EXPECT_EQ(sentToPeer(), lengthField(binary, width + 5000) + body);
        TearDown();
        SetUp();
    }
}

TEST_F(RpcBufferTest, FinishedRequestsLeaveTogetherWhenTheOpenOneFillsTheArea) {
    open(false);
    const std::string part(800, 'p');
    std::string finished;
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(buffer().begin_request(), 0);
        stream_->write(part.data(), std::streamsize(part.size()));
        finished += lengthField(false, 811) + part;
    }
    ASSERT_EQ(buffer().begin_request(), 0);
    stream_->write(part.data(), std::streamsize(part.size()));
    // 3 x 811 bytes overflow the 2032-byte area: the two finished requests
    // leave, the open one moves to the front.
    EXPECT_EQ(sentToPeer(), finished);
    EXPECT_EQ(buffer().putAreaSize(), 2032);
    stream_->flush();
    EXPECT_EQ(sentToPeer(), lengthField(false, 811) + part);
}

TEST_F(RpcBufferTest, ReadingFirstSendsTheOpenRequest) {
    open(true);
    ASSERT_EQ(buffer().begin_request(), 0);
    *stream_ << 7 << 3;
    ASSERT_EQ(write(peer_->fd(), "x", 1), 1);
    ASSERT_EQ(buffer().fill(), 0);
    int32_t frame[3] = {12, 7, 3};
    EXPECT_EQ(sentToPeer(), std::string(reinterpret_cast<char*>(frame), sizeof frame));
}

TEST_F(RpcBufferTest, DetachSendsTheOpenRequestAndThenGivesNil) {
    open(false);
    ASSERT_EQ(buffer().begin_request(), 0);
    *stream_ << 7 << 3;
    EXPECT_EQ(buffer().detach(), &buffer());
    EXPECT_EQ(sentToPeer(), "        15 7 3 ");
    EXPECT_EQ(buffer().detach(), nullptr);
    stream_->detach();
    EXPECT_TRUE(stream_->fail());
    EXPECT_EQ(sentToPeer(), "");
}

TEST_F(RpcBufferTest, SeekTellsOnlyTheInputPosition) {
    open(false);
    receive("abcdefgh");
    const auto start = buffer().pubseekoff(0, std::ios::cur, std::ios::in);
    ASSERT_NE(start, std::streampos(-1));
    for (int i = 0; i < 3; ++i) buffer().sbumpc();
    EXPECT_EQ(buffer().pubseekoff(0, std::ios::cur, std::ios::in) - start, 3);
    EXPECT_EQ(buffer().pubseekoff(1, std::ios::cur, std::ios::in), std::streampos(-1));
    EXPECT_EQ(buffer().pubseekoff(-1, std::ios::cur, std::ios::in), std::streampos(-1));
    EXPECT_EQ(buffer().pubseekoff(0, std::ios::beg, std::ios::in), std::streampos(-1));
    EXPECT_EQ(buffer().pubseekoff(0, std::ios::cur, std::ios::out), std::streampos(-1));
    EXPECT_EQ(buffer().pubseekoff(0, std::ios::cur, std::ios::in | std::ios::out),
              std::streampos(-1));
}

}  // namespace
