/*
 * Runs an RPC writer and reader against a test server and checks negotiation, byte layout,
 * buffering and the handling of damaged replies. The fixture starts a server with the case's
 * options, connects and negotiates through the writer, then puts a recording reader on the
 * writer's stream. Requests go out through that stream, and the event loop runs until the handlers
 * have stored the replies a test waits for. The server's log gives the other view: the bytes as
 * they arrived there. Tests that loop over cases tear the fixture down and set it up again after
 * each one, so no connection is shared between cases.
 */
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "common/Dispatch/tifs.h"
#include "common/Dispatch/tiorpcreader.h"
#include "common/Dispatch/tiorpcwriter.h"
#include "common/Dispatch/tsockio.h"
#include "loopfixture.h"
#include "support/peerprocess.h"

namespace {

// Message types the tests send. The server echoes every request, except
// that it answers ADD with the sum of the request's two integers; the
// reader below reads TEXT's argument as a string.
enum { TEXT = 101, ADD = 100 };

struct Reply {
    uint32_t number;
    int type;
    // Counts argument bytes only: a bare "        15 7 3 " frame has length 0.
    int length;
    std::string arguments;
};

// Records every reply; the handlers below read their arguments.
class RecordingReader : public TIORpcReader {
  public:
    explicit RecordingReader(TIOrpcstream* stream) : TIORpcReader(stream, 200) {
        // The general handler goes in first for the whole table, then the two special ones replace
        // it; in the other order the loop would overwrite them.
        for (int type = 0; type < 200; ++type) setHandler(type, &RecordingReader::raw);
        setHandler(ADD, &RecordingReader::sum);
        setHandler(TEXT, &RecordingReader::text);
    }
    void connectionClosed(TransparentIO*) override { ++closed; }

    std::vector<Reply> replies;
    int closed = 0;

  private:
    static RecordingReader* self(TIORpcReader* reader) {
        return static_cast<RecordingReader*>(reader);
    }
    static void raw(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        // Takes exactly the argument bytes, a string's closing NUL included, which is why the
        // tests compare with text + '\0'.
        std::string arguments(size_t(header->length()), '\0');
        stream->read(&arguments[0], header->length());
        self(reader)->replies.push_back(
            {header->number(), header->type(), header->length(), arguments});
    }
    static void sum(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        // Reads the integer through the stream, so text, binary and swapped replies all end up as
        // the same decimal string and can be compared alike.
        int total = 0;
        *stream >> total;
        self(reader)->replies.push_back(
            {header->number(), header->type(), header->length(), std::to_string(total)});
    }
    static void text(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
        // Sized from the request, as handlers do; the stream stops at the
        // request's end when the NUL is missing.
        std::vector<char> buffer(size_t(header->length()) + 1);
        *stream >> buffer.data();
        // A string without its NUL fails the stream, and nothing is recorded. The "no-nul" case
        // relies on this when it expects no replies.
        if (stream->fail()) return;
        self(reader)->replies.push_back(
            {header->number(), header->type(), header->length(), buffer.data()});
    }
};

class RpcTest : public LoopTest {
  protected:
    void SetUp() override {
        LoopTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);  // as the programs do
    }
    // Connects to a new server with these options through the factory
    // chain and negotiates.
    void open(const std::vector<std::string>& options, bool wantBinary) {
        std::vector<std::string> all = {"rpc", "--sum-type", std::to_string(ADD)};
        all.insert(all.end(), options.begin(), options.end());
        server_ = std::make_unique<TestServer>(all);
        ASSERT_TRUE(server_->ok());
        writer_ = std::make_unique<TIORpcWriter>(RString("127.0.0.1"), server_->port(), false,
                                                 wantBinary);
        // Held apart from the writer so that tests can ask the channel for its reader, and
        // TearDown() can unregister from it. It is set even when negotiation failed.
        channel_ = writer_->stream()->rdbuf()->io();
        ASSERT_TRUE(channel_.ok());
        // After a failed negotiation reader_ stays null, so a test has to check connected() before
        // it waits for replies.
        if (writer_->connected()) reader_ = std::make_unique<RecordingReader>(writer_->stream());
    }
    // The reader goes before the writer whose stream it uses, and the channel is unregistered and
    // dropped in between. The server outlives both ends on this side.
    void TearDown() override {
        reader_.reset();
        if (channel_.ok()) {
            channel_->registerInput(nullptr);
            channel_->registerOutput(nullptr);
        }
        channel_ = nullptr;
        writer_.reset();
        server_.reset();
        LoopTest::TearDown();
    }
    TIOrpcstream& stream() { return *writer_->stream(); }
    // Writes the header only. The caller inserts the arguments next and flushes after the last
    // request.
    void send(uint32_t number, int type) { stream() << TIORpcOHeader(number, type); }
    bool waitForReplies(size_t count, double seconds = 5.0) {
        // A close ends the wait too, so a broken connection fails at once and not after the full
        // time. The count is then tested again, because the close alone is no success.
        return runUntil([&] { return reader_->replies.size() >= count || reader_->closed; },
                        seconds) &&
               reader_->replies.size() >= count;
    }
    std::string loggedRaw(size_t index) {
        auto lines = server_->events("request", index + 1);
        // A request that was never logged gives an empty string, which fails the comparison
        // without an index past the end.
        return lines.size() > index ? TestServer::field(lines[index], "raw") : "";
    }

    std::unique_ptr<TestServer> server_;
    TransparentIOPtr channel_;
    std::unique_ptr<TIORpcWriter> writer_;
    std::unique_ptr<RecordingReader> reader_;
};

const bool littleEndian = hostOrderLetter() == 'l';

// Binary needs both sides to want it; one "F" gives text. Swapped means that the server's order
// differs from this host's. An unknown letter leaves the stream bad and the writer unconnected,
// while binary() still tells what the client asked for.
TEST_F(RpcTest, NegotiationInEveryCombination) {
    struct Case {
        std::vector<std::string> server;
        bool wantBinary;
        bool ok;
        bool binary;
        bool swapped;
        const char* serverMode;  // as the server logs it; null: nothing negotiated
    };
    const bool l = littleEndian;
    const std::vector<Case> cases = {
        {{"--mode", "T", "--order", l ? "l" : "B"},
         true,
         true,
         true,
         false,
         l ? "binary-l" : "binary-B"},
        {{"--mode", "T", "--order", l ? "B" : "l"},
         true,
         true,
         true,
         true,
         l ? "binary-B-swapped" : "binary-l-swapped"},
        {{"--mode", "F"}, true, true, false, false, "text"},
        {{"--mode", "T"}, false, true, false, false, "text"},
        {{"--mode", "F"}, false, true, false, false, "text"},
        {{"--fault", "mode-letter=x"}, true, false, true, false, nullptr},
        {{"--fault", "mode-letter=x"}, false, false, false, false, nullptr},
        {{"--fault", "order-letter=?"}, true, false, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server[0] + " " + c.server[1] + (c.wantBinary ? " client T" : " client F"));
        open(c.server, c.wantBinary);
        EXPECT_EQ(writer_->connected(), c.ok);
        EXPECT_EQ(stream().bad(), !c.ok);
        EXPECT_EQ(stream().binary(), c.binary);
        EXPECT_EQ(stream().swapped(), c.swapped);
        // In the failing cases there is no mode to compare, so the server's log is not consulted.
        if (c.serverMode) {
            auto lines = server_->events("negotiated");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(TestServer::field(lines[0], "mode"), c.serverMode);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RpcTest, FramesAreByteExactInEveryMode) {
    struct Case {
        std::vector<std::string> server;
        bool wantBinary;
        std::string frameHex;
    };
    const std::string own = littleEndian ? "l" : "B", other = littleEndian ? "B" : "l";
    const std::string ownOrder = littleEndian ? "0c000000"
                                                "07000000"
                                                "03000000"
                                              : "0000000c"
                                                "00000007"
                                                "00000003";
    // The request is sent in the server's order, so this side swaps on writing. On a little-endian
    // host, length 12 must reach a server of the other order as 0000000c, not 0c000000.
    const std::string otherOrder = littleEndian ? "0000000c"
                                                  "00000007"
                                                  "00000003"
                                                : "0c000000"
                                                  "07000000"
                                                  "03000000";
    const std::vector<Case> cases = {
        {{"--mode", "F"}, false, TestServer::hex("        15 7 3 ")},
        {{"--order", own}, true, ownOrder},
        {{"--order", other}, true, otherOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameHex);
        open(c.server, c.wantBinary);
        ASSERT_TRUE(writer_->connected());
        send(7, 3);
        stream().flush();
        EXPECT_EQ(loggedRaw(0), c.frameHex);
        ASSERT_TRUE(waitForReplies(1));
        EXPECT_EQ(reader_->replies[0].number, 7u);
        EXPECT_EQ(reader_->replies[0].type, 3);
        EXPECT_EQ(reader_->replies[0].length, 0);
        TearDown();
        SetUp();
    }
}

// The server adds the two integers, so a wrong swap in either direction changes the sum: -5 +
// 70000 is 69995. The second sum, 2147483600, uses all four bytes and still fits below the int
// limit of 2147483647. Both requests leave with one flush.
TEST_F(RpcTest, IntegersTravelBothWaysInEveryByteOrder) {
    for (const char* order : {"l", "B"}) {
        for (bool wantBinary : {true, false}) {
            SCOPED_TRACE(std::string(order) + (wantBinary ? " binary" : " text"));
            open({"--order", order}, wantBinary);
            send(1, ADD);
            stream() << -5 << 70000;
            send(2, ADD);
            stream() << 2147483000 << 600;
            stream().flush();
            ASSERT_TRUE(waitForReplies(2));
            EXPECT_EQ(reader_->replies[0].arguments, "69995");
            EXPECT_EQ(reader_->replies[1].arguments, "2147483600");
            TearDown();
            SetUp();
        }
    }
}

TEST_F(RpcTest, LargeRequestGrowsBothAreasAndLeavesWhole) {
    open({"--mode", "T"}, true);
    const std::string big(100000, 'q');
    send(9, 1);
    stream() << big.c_str();
    // Checked before the flush: the open request has to be held whole, so the area must have grown
    // past the string's size.
    EXPECT_GT(stream().rdbuf()->putAreaSize(), 100000);
    stream().flush();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(reader_->replies[0].arguments, big + '\0');
    EXPECT_GT(stream().rdbuf()->getAreaSize(), 100000);
    // The log has two hex digits a byte: 12 for the header, 100000 for the string and 1 for its
    // NUL make 100013 bytes, so 200026 digits.
    EXPECT_EQ(loggedRaw(0).size(), 2 * (12 + big.size() + 1));
}

// In text mode each request is 15 bytes of header and 901 of string, 916 in all. Two fit the
// initial 2032-byte put area, the third does not, so the area fills before the flush. The replies
// must still come whole and in order.
TEST_F(RpcTest, FinishedRequestsLeaveTogetherWhenTheAreaFills) {
    open({"--mode", "F"}, false);
    const std::string part(900, 'a');
    for (uint32_t n = 1; n <= 3; ++n) {
        send(n, 1);
        stream() << part.c_str();
    }
    stream().flush();
    ASSERT_TRUE(waitForReplies(3));
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(reader_->replies[n - 1].number, n);
        EXPECT_EQ(reader_->replies[n - 1].arguments, part + '\0');
    }
}

TEST_F(RpcTest, SecondReplyInTheSameSegmentNeedsNoMoreInput) {
    open({"--mode", "F", "--fault", "two-replies"}, false);
    send(20, 1);
    stream().flush();
    ASSERT_TRUE(waitForReplies(1));
    // The server sent nothing after the two replies: one dispatch must find
    // the second in the buffer rather than wait out its time limit.
    auto start = std::chrono::steady_clock::now();
    // The limit is twice the bound checked below, so a pass that overlooked the buffered reply and
    // waited it out could not meet the bound.
    long sec = 20, usec = 0;
    loop().dispatch(sec, usec);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              10.0);
    ASSERT_EQ(reader_->replies.size(), 2u);
    // The second reply carries the request's number plus one, which tells it from the first.
    EXPECT_EQ(reader_->replies[1].number, 21u);
}

TEST_F(RpcTest, ReplyInTwoPiecesWaitsForTheRest) {
    open({"--mode", "T", "--fault", "split=200"}, true);
    send(30, 1);
    stream() << "payload";
    stream().flush();
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(reader_->replies[0].arguments, std::string("payload") + '\0');
    // A reply that is only partly there is no fault: the reader has to keep the connection and
    // wait.
    EXPECT_EQ(reader_->closed, 0);
}

TEST_F(RpcTest, BrokenRepliesCloseTheConnectionOnce) {
    struct Case {
        const char* fault;
        bool binary;
    };
    // A reply of type TEXT numbered 40 with "abcdef" is 23 bytes in text
    // mode and 19 in binary: 5 bytes end inside the length field, 14 inside
    // the header (text) or the string (binary).
    const Case cases[] = {
        {"truncate=5", false},       {"truncate=14", false},  {"truncate=5", true},
        {"truncate=14", true},       {"close-after=0", true}, {"length=0x7ffffff0", false},
        {"length=0x7ffffff0", true}, {"length=0", true},      {"length=0", false},
        {"length=3", true},          {"no-nul", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.binary ? " binary" : " text"));
        open({"--fault", c.fault}, c.binary);
        send(40, TEXT);
        stream() << "abcdef";
        stream().flush();
        // The length faults keep the connection open: the reader must see
        // the fault in the bytes, not wait for the server's idle time-out.
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(runUntil([&] { return reader_->closed > 0; }, 15.0));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  10.0);
        EXPECT_EQ(reader_->closed, 1);
        EXPECT_TRUE(reader_->replies.empty());
        // The channel must have let go of the reader after the report, or the close could be
        // reported again.
        EXPECT_EQ(channel_->reader(), nullptr);
        // Under 1 MiB: the announced length of nearly 2 GiB must not decide how much memory is
        // taken.
        EXPECT_LT(stream().rdbuf()->getAreaSize(), 1 << 20);
        TearDown();
        SetUp();
    }
}

// A reader that only notes what it got, on a channel of its own.
class OwnChannelReader : public TIORpcReader {
  public:
    // The table has 101 entries, 0 to 100, so ADD is the last one and type 200 lies outside it.
    OwnChannelReader(const TransparentIOPtr& io, bool binary) : TIORpcReader(io, ADD + 1, binary) {
        setHandler(ADD, [](TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream) {
            int value = 0;
            *stream >> value;
            static_cast<OwnChannelReader*>(reader)->values.push_back(value);
        });
    }
    void connectionClosed(TransparentIO*) override { ++closed; }
    std::vector<int> values;
    int closed = 0;
};

TEST_F(RpcTest, ReaderOnItsOwnChannelNegotiatesAndSkipsUnknownTypes) {
    server_ = std::make_unique<TestServer>(
        std::vector<std::string>{"rpc", "--order", "B", "--sum-type", std::to_string(ADD)});
    TIOINETRequestPtr request(new TIOINETRequest(
        TIOINETAttributes(INETAddress("127.0.0.1", server_->port())), nullptr, false));
    TIOINETResponsePtr response = TIOINETFactories::instance()->connect(request);
    ASSERT_TRUE(response->io().ok());
    OwnChannelReader reader(response->io(), true);
    ASSERT_TRUE(reader.stream()->binary());
    EXPECT_TRUE(reader.stream()->swapped());
    // Requests go out on the reader's own stream, as there is no writer here; the reader's
    // constructor did the negotiating.
    TIOrpcstream& out = *reader.stream();
    // The echoes of type 9 (no handler) and 200 (beyond the table) are
    // skipped whole; the sum comes in this side's byte order.
    out << TIORpcOHeader(1, 9) << 111 << "skipped";
    out << TIORpcOHeader(2, 200) << 222;
    // Sent last on purpose: its sum, 333, is read correctly only if both earlier echoes were
    // skipped to their exact ends.
    out << TIORpcOHeader(3, ADD) << 300 << 33;
    out.flush();
    EXPECT_TRUE(runUntil([&] { return !reader.values.empty(); }, 5.0));
    EXPECT_EQ(reader.values, std::vector<int>{333});
    EXPECT_EQ(reader.closed, 0);
}

TEST_F(RpcTest, ReaderOnAStreamThatHoldsARequestServesIt) {
    open({"--mode", "F", "--fault", "two-replies"}, false);
    send(50, 1);
    stream().flush();
    ASSERT_TRUE(waitForReplies(1));  // the second reply waits in the buffer
    // The first reader has to go before the second takes over the stream. The buffer belongs to
    // the writer's stream, so the waiting reply survives the change.
    reader_.reset();
    RecordingReader another(writer_->stream());
    EXPECT_TRUE(runUntil([&] { return !another.replies.empty(); }, 5.0));
    ASSERT_EQ(another.replies.size(), 1u);
    // Number 51 is the second reply to request 50: the new reader got what the old one had left,
    // not a repeat of the first.
    EXPECT_EQ(another.replies[0].number, 51u);
}

}  // namespace
