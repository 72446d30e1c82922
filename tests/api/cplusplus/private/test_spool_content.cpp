// Sending a content to the document cache: the header in front of it, the
// endpoint the server is told, and the refusals before anything is sent.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/spool_content.h"
#include "common/Dispatch/dispatcher.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"

namespace {

// A literal's bytes, its NULs included (not the terminating one).
template <size_t N>
std::string literal(const char (&text)[N]) {
    // The size comes from the array type, because building from the pointer alone would stop at
    // the first embedded NUL. The expected headers end in a written-out \0, which has to survive
    // the comparison.
    return std::string(text, N - 1);
}

// Flattens each reason to "source:code" followed by a blank, so one reason with source 50001 and
// code 6 gives "50001:6 ", trailing blank included. An error without reasons gives an empty
// string.
std::string reasons(const ErrorPrivate& error) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons())
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code()) + " ";
    return out;
}

// Members are destroyed in reverse order of declaration: the stub goes before the server it is
// connected to, and env_ outlives both.
class SpoolContentTest : public ::testing::Test {
  protected:
    // A write to a connection the peer has closed would otherwise end the whole test process by
    // signal instead of returning an error.
    void SetUp() override { signal(SIGPIPE, SIG_IGN); }
    void start(std::vector<std::string> options) {
        // start() may run several times in one test, so the stub of the previous server is dropped
        // before that server is replaced.
        stub_ = EditStubPtr();
        std::vector<std::string> args = {"native", "--document", "0x501:3"};
        args.insert(args.end(), options.begin(), options.end());
        server_ = std::make_unique<TestServer>(args);
        ASSERT_TRUE(server_->ok());
        stub_ = new EditStub("127.0.0.1", server_->port(), true, true, false);
        ASSERT_EQ(stub_->state(), 0);
    }
    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;
};

TEST_F(SpoolContentTest, TenBytesBehindTheirHeader) {
    start({"--dcache"});
    // The literal is split after \xff because a hex escape would swallow the digits that follow.
    // The length is given since the fifth character is a newline and the sixth a NUL: 5 + 1 + 1 +
    // 3 = 10 bytes.
    const std::string document(
        "0123\n\0\xff"
        "789",
        10);
    ContentPrivate content(new ContentImpl_RString(rs(document)), nullptr);
    SpoolerPtr spooler;
    INETAddress endpoint;
    const ErrorPrivate error = spool_content(*stub_, content, spooler, endpoint);
    ASSERT_FALSE(error.error()) << reasons(error);
    ASSERT_TRUE(spooler.ok());
    EXPECT_STREQ(endpoint.host(), "127.0.0.1");
    // The connection is negotiated, but nothing is sent before the start.
    EXPECT_EQ(content.consumed(), 0);
    spooler->begin();
    ASSERT_TRUE(
        stub_->putDocument(RString(endpoint.host()), endpoint.port(), ObjectID(0x501), RString()));
    // The transfer advances only while the dispatcher runs. The two times are set anew in each
    // pass, and 200 passes of 50 ms bound the wait to about ten seconds, so a stuck transfer fails
    // the check below instead of hanging.
    for (int pass = 0; pass < 200 && !spooler->ended(); ++pass) {
        long seconds = 0;
        long microseconds = 50000;
        Dispatcher::instance()->dispatch(seconds, microseconds);
    }
    EXPECT_TRUE(spooler->ended());
    spooler->end();

    const std::vector<std::string> upload = server_->events("upload");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(TestServer::field(upload[0], "bytes"), "10");
    EXPECT_EQ(TestServer::field(upload[0], "size"), "10");
    EXPECT_EQ(TestServer::field(upload[0], "refno"), "50001");
    // Compared in hex because the header contains newlines and ends in a NUL. The sz line is the
    // content's length, 10, and ref repeats the number logged as refno.
    EXPECT_EQ(TestServer::field(upload[0], "header"),
              TestServer::hex(literal("ODHDR\nver=1\ntype=7\nsz=10\nref=50001\nZ=0\n\0")));
    const std::vector<std::string> negotiated = server_->events("dcache_negotiated");
    ASSERT_EQ(negotiated.size(), 1u);
    EXPECT_NE(negotiated[0].find(std::to_string(endpoint.port())), std::string::npos);
    // The server kept the bytes exactly.
    ContentImplPtr back;
    ASSERT_FALSE(get_plain(*stub_, rs("ObjectID=0x00000501\nPath=/d 10\n"), back, 32768).error());
    ContentPrivate reader(back, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(reader, text).error());
    // Compares whole strings by length, so the bytes behind the embedded NUL count too.
    EXPECT_TRUE(str(text) == document);
}

// A stream that does not state its length.
class UnsizedContent : public ContentImpl_Passive {
  public:
    explicit UnsizedContent(std::string bytes) : bytes_(std::move(bytes)) {}
    int length() override { return -1; }
    int consumed() override { return static_cast<int>(at_); }
    bool eof() override { return at_ == bytes_.size(); }
    // Hands out at most what is left: for "five\n" and n = 3 the calls return 3, 2 and then 0,
    // with eof() true after the second.
    int read(char* buffer, int n) override {
        const size_t count = std::min(static_cast<size_t>(n), bytes_.size() - at_);
        bytes_.copy(buffer, count, at_);
        at_ += count;
        return static_cast<int>(count);
    }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}

  private:
    std::string bytes_;
    size_t at_ = 0;
};

TEST_F(SpoolContentTest, NoSizeLineWithoutAPositiveLength) {
    // The header of the ten-byte test without its sz line; a length of -1 and a length of 0 must
    // both lead to it.
    const std::string unsizedHeader = literal("ODHDR\nver=1\ntype=7\nref=50001\nZ=0\n\0");
    const struct {
        const char* name;
        ContentImplPtr content;
        std::string bytes;
    } cases[] = {
        {"unstated", new UnsizedContent("five\n"), "five\n"},
        {"empty", new ContentImpl_RString(RString()), ""},
    };
    for (const auto& c : cases) {
        // A new server for each case starts a new log, so exactly one upload is expected every
        // time.
        start({"--dcache"});
        ContentPrivate content(c.content, nullptr);
        SpoolerPtr spooler;
        INETAddress endpoint;
        ASSERT_FALSE(spool_content(*stub_, content, spooler, endpoint).error()) << c.name;
        spooler->begin();
        for (int pass = 0; pass < 200 && !spooler->ended(); ++pass) {
            long seconds = 0;
            long microseconds = 50000;
            Dispatcher::instance()->dispatch(seconds, microseconds);
        }
        ASSERT_TRUE(spooler->ended()) << c.name;
        // Without a size the cache takes the document up to the close of
        // the connection, which goes with the spooler.
        spooler->end();
        spooler = SpoolerPtr();
        ASSERT_TRUE(stub_->putDocument(RString(endpoint.host()), endpoint.port(), ObjectID(0x501),
                                       RString()))
            << c.name;
        const std::vector<std::string> upload = server_->events("upload");
        ASSERT_EQ(upload.size(), 1u) << c.name;
        EXPECT_EQ(TestServer::field(upload[0], "header"), TestServer::hex(unsizedHeader)) << c.name;
        // The empty content is also reported as -1, not 0: without an sz line the server learns no
        // size, and only the byte count tells the two cases apart.
        EXPECT_EQ(TestServer::field(upload[0], "size"), "-1") << c.name;
        EXPECT_EQ(TestServer::field(upload[0], "bytes"), std::to_string(c.bytes.size())) << c.name;
    }
}

TEST_F(SpoolContentTest, NoCacheToBeHad) {
    // The port is borrowed from a server that goes out of scope at once, leaving a port number on
    // which nothing should answer.
    int closedPort = 0;
    {
        TestServer gone({"native"});
        ASSERT_TRUE(gone.ok());
        closedPort = gone.port();
    }
    start(
        {"--dcstat", "PassivePort=" + std::to_string(closedPort) + "\\nPassiveAddr=127.0.0.1\\n"});
    ContentPrivate content(new ContentImpl_RString(rs("x")), nullptr);
    SpoolerPtr spooler;
    INETAddress endpoint;
    EXPECT_EQ(reasons(spool_content(*stub_, content, spooler, endpoint)), "50001:6 ");
    // After the refusal there is no spooler to end, and the content has not been read from.
    EXPECT_FALSE(spooler.ok());
    EXPECT_EQ(content.consumed(), 0);
}

}  // namespace
