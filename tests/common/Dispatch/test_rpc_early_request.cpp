// A fast peer sends its negotiation answer and its first requests in one
// write, so they all land in the stream buffer while the stream negotiates,
// before any reader exists.  Those requests must be served by the next pass.

#include <sys/socket.h>

#include <string>
#include <vector>

#include "common/Dispatch/tiorpcreader.h"
#include "common/Dispatch/tiorpcwriter.h"
#include "common/Dispatch/tsockio.h"
#include "loopfixture.h"

namespace {

struct Seen {
    uint32_t number;
    int type;
    int length;
};

class Recorder : public TIORpcReader {
  public:
    // Both constructors fill the handler table only after the base constructor returns, when the
    // peer's requests may already be buffered. They can be recorded only because a later pass
    // serves them.
    Recorder(TIOrpcstream* stream) : TIORpcReader(stream, 8) { install(); }
    Recorder(const TransparentIOPtr& io, bool binary) : TIORpcReader(io, 8, binary) { install(); }
    void connectionClosed(TransparentIO*) override { ++closed; }

    std::vector<Seen> seen;
    int closed = 0;

  private:
    void install() {
        for (int type = 0; type < count(); ++type) setHandler(type, &Recorder::record);
    }
    // Keeps the header and leaves the arguments unread: for "xy" only the length, 2, is stored, so
    // the cases compare lengths and not contents.
    static void record(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream*) {
        static_cast<Recorder*>(reader)->seen.push_back(
            {header->number(), header->type(), header->length()});
    }
};

// Appending one char at a time keeps the zero bytes, which would end a string made from a plain C
// literal.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += char(value);
    return out;
}

struct Case {
    const char* name;
    bool binary;
    std::string peerSends;  // negotiation answer and requests, in one write
    std::vector<Seen> expected;
};

// A length field counts the whole frame, itself included. In text mode its 11 columns and "7 3 "
// make 15, and with "8 5 " and "xy" it is 17; in binary three four-byte integers make 12. The
// expected lengths count argument bytes only: 0, 2 and 0.
std::vector<Case> cases() {
    const std::string textRequest = "        15 7 3 ";
    const std::string binaryRequest =
        bytes({0x0c, 0, 0, 0, 0x07, 0, 0, 0, 0x03, 0, 0, 0});  // little-endian
    std::vector<Case> all = {
        {"text", false, "F" + textRequest, {{7, 3, 0}}},
        {"text, two requests",
         false,
         "F" + textRequest + "        17 8 5 xy",
         {{7, 3, 0}, {8, 5, 2}}},
    };
    // The request bytes are spelled out little-endian and announced with "Tl", so the case is
    // added only on a host of that order.
    if (hostOrderLetter() == 'l')
        all.push_back({"binary", true, "Tl" + binaryRequest, {{7, 3, 0}}});
    return all;
}

class EarlyRequestTest : public LoopTest {
  protected:
    void TearDown() override {
        release();
        LoopTest::TearDown();
    }
    // A new connection whose peer has already sent data in one write.
    void connectWithPeerSending(const std::string& data) {
        release();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        peer_ = new Socket(pair[1]);
        channel_ = new TransparentSocketIO(SmartPtr<Socket>(new Socket(pair[0])));
        // Written before any stream exists on the channel, so the negotiating read can take the
        // answer and the requests together. A short write would leave a request incomplete, hence
        // the check of the count.
        ASSERT_EQ(peer_->write(data.data(), int(data.size())), int(data.size()));
    }
    void release() {
        // Nil before the first connection and after an earlier release, so a repeated call skips
        // the unregistering.
        if (channel_.ok()) {
            channel_->registerInput(nullptr);
            channel_->registerOutput(nullptr);
        }
        channel_ = nullptr;
        peer_ = nullptr;
    }
    void expectServed(const Recorder& reader, const Case& c) {
        EXPECT_TRUE(runUntil([&] { return reader.seen.size() >= c.expected.size(); }, 5.0));
        // Must stop here on a mismatch, as the loop below indexes seen by the expected count.
        // Equality also catches a surplus request, which the wait above lets through.
        ASSERT_EQ(reader.seen.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(reader.seen[i].number, c.expected[i].number) << i;
            EXPECT_EQ(reader.seen[i].type, c.expected[i].type) << i;
            EXPECT_EQ(reader.seen[i].length, c.expected[i].length) << i;
        }
        EXPECT_EQ(reader.closed, 0);
    }

    SmartPtr<Socket> peer_;
    TransparentIOPtr channel_;
};

TEST_F(EarlyRequestTest, ReaderWithItsOwnChannelServesBufferedRequests) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        connectWithPeerSending(c.peerSends);
        Recorder reader(channel_, c.binary);
        ASSERT_FALSE(reader.stream()->fail());
        EXPECT_EQ(reader.stream()->binary(), c.binary);
        // Everything came in with the negotiation answer.
        EXPECT_EQ(reader.stream()->rdbuf()->read_request(), 0);
        expectServed(reader, c);
    }
}

TEST_F(EarlyRequestTest, ReaderOnAWritersStreamServesBufferedRequests) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        connectWithPeerSending(c.peerSends);
        // Declared before the reader so that it is destroyed after it: the reader works on this
        // writer's stream.
        TIORpcWriter writer(channel_, false, c.binary);
        ASSERT_TRUE(writer.connected());
        Recorder reader(writer.stream());
        expectServed(reader, c);
    }
}

}  // namespace
