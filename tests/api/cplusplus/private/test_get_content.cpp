// HTML contents rebuilt through the native connection, and reading whole
// contents into memory (lengths stated or not, streams that end early or
// fail).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/get_content.h"
#include "common/communication/nativetestenv.h"
#include "support/bytes.h"
#include "support/peerprocess.h"
#include "support/stopwhen.h"

namespace {

std::string reasons(const ErrorPrivate& error) {
    std::string out;
    for (const UniversalErrorEntry& entry : error.reasons())
        out += std::to_string(entry.source()) + ":" + std::to_string(entry.code()) + " ";
    return out;
}

// A stream that states `length`, hands out `bytes` in pieces of `piece`
// and then answers `last` (0: its end, -1: a failure).
class ScriptedContent : public ContentImpl_Passive {
  public:
    ScriptedContent(int length, std::string bytes, int piece, int last)
        : length_(length), bytes_(std::move(bytes)), piece_(piece), last_(last) {}
    int length() override { return length_; }
    int consumed() override { return static_cast<int>(at_); }
    bool eof() override { return at_ == bytes_.size(); }
    int read(char* buffer, int n) override {
        ++reads;
        if (at_ == bytes_.size()) return last_;
        const size_t count =
            std::min({static_cast<size_t>(n), static_cast<size_t>(piece_), bytes_.size() - at_});
        bytes_.copy(buffer, count, at_);
        at_ += count;
        return static_cast<int>(count);
    }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}
    int reads = 0;

  private:
    int length_;
    std::string bytes_;
    int piece_;
    int last_;
    size_t at_ = 0;
};

TEST(EatContent, StatedAndUnstatedLengths) {
    const std::string big(2500, 'x');
    const struct {
        int length;
        std::string bytes;
        int last;
        std::string expectedReasons;
        size_t expectedBytes;
    } cases[] = {
        {10, "0123", 0, "50001:13 ", 4},         // ends early: the 4 bytes stay
        {10, "0123", -1, "50001:12 ", 4},        // fails
        {10, "0123456789", -1, "", 10},          // whole: the failure after it is never read
        {0, "abc", 0, "", 3},                    // no stated length: read to the end
        {-1, big, -1, "50001:12 ", big.size()},  // unstated length: a failure still is one
        {2500, big, 0, "", big.size()},          // longer than one piece
    };
    for (const auto& c : cases) {
        ContentImplPtr impl = new ScriptedContent(c.length, c.bytes, 1000, c.last);
        ContentPrivate content(impl, nullptr);
        RString text(">");
        const ErrorPrivate error = eat_content(content, text);
        EXPECT_EQ(reasons(error), c.expectedReasons) << c.length << " " << c.bytes.size();
        EXPECT_EQ(error.error(), !c.expectedReasons.empty());
        EXPECT_EQ(str(text), ">" + c.bytes.substr(0, c.expectedBytes));
    }
}

TEST(GetHtml, PageAsContent) {
    NativeTestEnv env;
    TestServer server({"native", "--pages"});
    ASSERT_TRUE(server.ok());
    EditStubPtr stub = new EditStub("127.0.0.1", server.port(), true, true, false);
    ASSERT_EQ(stub->state(), 0);
    RString record;
    ASSERT_TRUE(stub->GetObject(ObjectID(0x700), record));

    ContentImplPtr content;
    ErrorPrivate error = get_html(*stub, record, false, content);
    ASSERT_FALSE(error.error()) << reasons(error);
    ContentPrivate page(content, nullptr);
    RString text;
    ASSERT_FALSE(eat_content(page, text).error());
    EXPECT_NE(str(text).find("<A TARGET=\"_blank\" HREF=\"/b.html;id=00000711\">"),
              std::string::npos)
        << str(text);
    EXPECT_EQ(str(text).rfind("<!DOCTYPE", 0), 0u);

    // For plain-text output links carry no anchor id.
    error = get_html(*stub, record, true, content);
    ASSERT_FALSE(error.error());
    ContentPrivate plain(content, nullptr);
    text = RString();
    ASSERT_FALSE(eat_content(plain, text).error());
    EXPECT_NE(str(text).find("<A TARGET=\"_blank\" HREF=\"/b.html\">"), std::string::npos)
        << str(text);

    // Not HTML: reason 11, content untouched.
    ASSERT_TRUE(stub->GetObject(ObjectID(0x720), record));
    ContentImplPtr untouched = content;
    EXPECT_EQ(reasons(get_html(*stub, record, false, content)), "50001:11 ");
    EXPECT_EQ(content.get(), untouched.get());
}

// The test cache's document bytes: byte i is (i * 31 + 7) mod 256.
std::string pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + 7) % 256);
    return out;
}

RString documentRecord(uint32_t id, const std::string& path) {
    char text[32];
    std::snprintf(text, sizeof text, "ObjectID=0x%08x\n", id);
    return rs(std::string(text) + "Path=" + path + "\n");
}

class GetPlainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        withdrawStop();
    }
    void TearDown() override { withdrawStop(); }

    // The server with its cache and documents 0x501.. of the given sizes.
    void start(const std::vector<size_t>& sizes, std::vector<std::string> options = {},
               bool dcache = true) {
        stub_ = EditStubPtr();
        std::vector<std::string> args = {"native"};
        if (dcache) args.push_back("--dcache");
        for (size_t i = 0; i < sizes.size(); ++i) {
            args.push_back("--document");
            args.push_back(std::to_string(0x501 + i) + ":" + std::to_string(sizes[i]));
        }
        args.insert(args.end(), options.begin(), options.end());
        server_ = std::make_unique<TestServer>(args);
        ASSERT_TRUE(server_->ok());
        stub_ = new EditStub("127.0.0.1", server_->port(), true, true, false);
        ASSERT_EQ(stub_->state(), 0);
    }

    // get_plain, then the whole content; reasons of both.
    std::string fetch(uint32_t id, const std::string& path, std::string& bytes, int& length,
                      bool& inline_) {
        ContentImplPtr content;
        const ErrorPrivate error = get_plain(*stub_, documentRecord(id, path), content, 32768);
        if (error.error()) return reasons(error);
        inline_ = dynamic_cast<ContentImpl_RString*>(content.get()) != nullptr;
        ContentPrivate reader(content, nullptr);
        length = reader.length();
        RString text;
        const std::string eaten = reasons(eat_content(reader, text));
        bytes = str(text);
        return eaten;
    }

    NativeTestEnv env_;
    std::unique_ptr<TestServer> server_;
    EditStubPtr stub_;
};

TEST_F(GetPlainTest, InlineUpToTheThresholdStreamedAbove) {
    start({10, 32768, 32769, 16, 16, 16, 16});
    const struct {
        uint32_t id;
        const char* path;
        size_t size;
        bool inline_;
    } cases[] = {
        {0x501, "/d 10", 10, true},        {0x502, "/d 32768", 32768, true},
        {0x503, "/d 32769", 32769, false}, {0x504, "/d", 16, false},  // no size: through the cache
        {0x505, "/d abc", 16, false},  // not a number: streamed, never whole in memory
        {0x506, "/d 0x10", 16, true},  // read with its base prefix
        {0x507, "/d -1", 16, false},
    };
    size_t pipes = 0;
    for (const auto& c : cases) {
        std::string bytes;
        int length = -2;
        bool inline_ = !c.inline_;
        EXPECT_EQ(fetch(c.id, c.path, bytes, length, inline_), "") << c.path;
        EXPECT_EQ(inline_, c.inline_) << c.path;
        EXPECT_EQ(length, static_cast<int>(c.size)) << c.path;
        EXPECT_TRUE(bytes == pattern(c.size)) << c.path;
        if (c.inline_) continue;
        // The streamed document was piped to the connection's own endpoint.
        const std::vector<std::string> pipe = server_->events("pipe", ++pipes);
        ASSERT_EQ(pipe.size(), pipes);
        EXPECT_EQ(TestServer::field(pipe.back(), "id"), std::to_string(c.id));
        EXPECT_EQ(TestServer::field(pipe.back(), "host"), "127.0.0.1");
        EXPECT_EQ(TestServer::field(pipe.back(), "refno"), "1");
    }
}

TEST_F(GetPlainTest, CacheStreamShapes) {
    const struct {
        const char* fault;
        const char* expectedReasons;
        int length;
        size_t bytes;
    } cases[] = {
        {"dc-no-header", "", -1, 100},          // the bytes are the document
        {"dc-split-header=200", "", 100, 100},  // header in two writes
        {"dc-long-header=300", "", 100, 100},   // header in two reads
        // A header of more than 1024 bytes is none: the whole stream, header
        // bytes included, is the document.
        {"dc-long-header=1024", "", 100, 100},
        {"dc-long-header=1025", "", -1, 1025 + 100},
        {"dc-truncate=4", "50001:13 ", 100, 4},  // early end
    };
    for (const auto& c : cases) {
        start({100}, {"--fault", c.fault});
        std::string bytes;
        int length = -2;
        bool inline_ = true;
        EXPECT_EQ(fetch(0x501, "/d", bytes, length, inline_), c.expectedReasons) << c.fault;
        if (c.bytes == 0) continue;
        EXPECT_FALSE(inline_);
        EXPECT_EQ(length, c.length) << c.fault;
        const std::string tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 100));
        EXPECT_EQ(bytes.size(), c.bytes) << c.fault;
        EXPECT_TRUE(tail == pattern(std::min<size_t>(c.bytes, 100))) << c.fault;
        if (c.bytes > 100) {
            EXPECT_EQ(bytes.substr(0, 6), "ODHDR\n") << c.fault;
        }
    }
}

TEST_F(GetPlainTest, SilentCacheDuringTheHeader) {
    // The inactivity limit ends the header read of a cache that never
    // sends; one that sends its header late but within the limit is read.
    const struct {
        const char* fault;
        const char* expectedReasons;
    } cases[] = {{"dc-stall", "50001:8 "}, {"dc-split-header=500", ""}};
    for (const auto& c : cases) {
        start({100}, {"--fault", c.fault});
        setenv("QD_IDLE_TIMEOUT", "1", 1);
        const auto began = std::chrono::steady_clock::now();
        ContentImplPtr content;
        const ErrorPrivate error = get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        unsetenv("QD_IDLE_TIMEOUT");
        EXPECT_EQ(reasons(error), c.expectedReasons) << c.fault;
        if (error.error()) {
            EXPECT_EQ(str(error.reasons()[0].quote()), "timed out");
            EXPECT_GE(seconds, 0.9);
            EXPECT_LT(seconds, 10.0);
            EXPECT_FALSE(content.ok());
            continue;
        }
        ContentPrivate reader(content, nullptr);
        EXPECT_EQ(reader.length(), 100) << c.fault;
        RString text;
        EXPECT_FALSE(eat_content(reader, text).error()) << c.fault;
        EXPECT_TRUE(str(text) == pattern(100)) << c.fault;
    }
}

// The time a call takes, in seconds.
template <typename Call>
double timed(Call call) {
    const auto began = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

TEST_F(GetPlainTest, SilentCacheAfterTheHeader) {
    // A cache that sends its header and part of the document, then nothing:
    // reading the content whole fails with "timed out" after the limit,
    // with a stated length and without one.
    const struct {
        std::vector<std::string> faults;
        int length;
    } cases[] = {{{"--fault", "dc-stall-body=10"}, 100},
                 {{"--fault", "dc-stall-body=10", "--fault", "dc-no-header"}, -1}};
    for (const auto& c : cases) {
        start({100}, c.faults);
        setenv("QD_IDLE_TIMEOUT", "1", 1);
        ContentImplPtr content;
        ASSERT_FALSE(get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768).error());
        ContentPrivate reader(content, nullptr);
        EXPECT_EQ(reader.length(), c.length);
        RString text;
        ErrorPrivate error;
        const double seconds = timed([&] { error = eat_content(reader, text); });
        unsetenv("QD_IDLE_TIMEOUT");
        ASSERT_EQ(reasons(error), "50001:8 ") << c.length;
        EXPECT_EQ(str(error.reasons()[0].quote()), "timed out");
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 5.0);
        EXPECT_TRUE(str(text) == pattern(10)) << c.length;
    }
}

// A stop now ends the wait for the rest of the document as the inactivity
// limit does, but at once and saying so; the stop comes once the reader
// waits (for the first bytes or for those after them). A stop between tasks
// lets the document arrive.
TEST_F(GetPlainTest, StopWhileTheCacheIsSilent) {
    start({100}, {"--fault", "dc-stall-body=10"});
    ContentImplPtr content;
    ASSERT_FALSE(get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768).error());
    ContentPrivate reader(content, nullptr);
    RString text;
    ErrorPrivate error;
    {
        WhenAsleep stopper(stopNowAction());
        error = eat_content(reader, text);
    }
    withdrawStop();
    ASSERT_EQ(reasons(error), "50001:8 ");
    EXPECT_EQ(str(error.reasons()[0].quote()), "stopped");
    EXPECT_EQ(str(reader.error().reasons()[0].quote()).rfind("stopped after ", 0), 0u);
    EXPECT_LE(text.length(), 10);

    start({3000}, {"--fault", "dc-pace=50"});
    requestStop(false);
    ASSERT_FALSE(get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768).error());
    ContentPrivate paced(content, nullptr);
    RString all;
    EXPECT_FALSE(eat_content(paced, all).error());
    EXPECT_TRUE(str(all) == pattern(3000));
}

TEST_F(GetPlainTest, SilentCacheWhileStreaming) {
    // Read piece by piece: the bytes that came are delivered, then the read
    // that waits in vain fails, the content records why and ends, and it
    // keeps failing rather than looking like a short document.
    start({100}, {"--fault", "dc-stall-body=10"});
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    ContentImplPtr content;
    ASSERT_FALSE(get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768).error());
    ContentPrivate reader(content, nullptr);
    std::string bytes;
    char piece[64];
    int got = 0;
    const double seconds = timed([&] {
        for (int reads = 0; reads < 20 && (got = reader.read(piece, sizeof piece)) > 0; ++reads)
            bytes.append(piece, static_cast<size_t>(got));
    });
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(bytes == pattern(10));
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(reasons(reader.error()), "50002:7 ");
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.read(piece, sizeof piece), -1);
}

TEST_F(GetPlainTest, SlowCacheWithinTheLimit) {
    // Pieces 400 ms apart under a limit of 1 s: slower than the limit in
    // all, never silent that long, so the document arrives whole.
    start({3000}, {"--fault", "dc-pace=400"});
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    ContentImplPtr content;
    ASSERT_FALSE(get_plain(*stub_, documentRecord(0x501, "/d"), content, 32768).error());
    ContentPrivate reader(content, nullptr);
    RString text;
    ErrorPrivate error;
    const double seconds = timed([&] { error = eat_content(reader, text); });
    unsetenv("QD_IDLE_TIMEOUT");
    EXPECT_EQ(reasons(error), "");
    EXPECT_TRUE(str(text) == pattern(3000));
    EXPECT_GE(seconds, 1.0);  // the pieces really were spaced
}

TEST_F(GetPlainTest, RefusedTransfers) {
    start({100});
    std::string bytes;
    int length = 0;
    bool inline_ = false;
    // Unknown documents: the server's own reason, inline and streamed.
    EXPECT_EQ(fetch(0x999, "/d 5", bytes, length, inline_), "1:8 ");
    EXPECT_EQ(fetch(0x999, "/d", bytes, length, inline_), "1:8 ");

    // No cache listening where the server says it is.
    int closedPort = 0;
    {
        TestServer gone({"native"});
        ASSERT_TRUE(gone.ok());
        closedPort = gone.port();
    }
    start({100},
          {"--dcstat", "PassivePort=" + std::to_string(closedPort) + "\\nPassiveAddr=127.0.0.1\\n"},
          false);
    EXPECT_EQ(fetch(0x501, "/d", bytes, length, inline_), "50001:6 ");
}

}  // namespace
