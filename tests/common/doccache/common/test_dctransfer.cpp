// Whole document transfers: the native stub asks the server to send a
// document to, or take one from, the endpoint of a negotiated document-cache
// connection, and the bytes travel over that connection, read or written in a
// blocking loop or by the spooler while the stub waits for the answer.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tioinetattr.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/odstub.h"
#include "common/doccache/common/dcconn.h"
#include "common/doccache/common/dcconnfactory.h"
#include "common/spool/fromtio.h"
#include "common/spool/spooler.h"
#include "common/spool/spooltestutil.h"
#include "common/spool/totio.h"
#include "common/utils/buffer.h"
#include "support/peerprocess.h"

namespace {

const size_t kSizes[] = {0, 1, 4096, 4097, 10u * 1024 * 1024};
const int32_t kNoConnection = (4 << 8) | 2;
const int32_t kTooFewData = (4 << 8) | 23;

// One document of each size, at ids 0x500, 0x501, ...
std::vector<std::string> serverOptions(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> options = {"native", "--user", "alice:wonder", "--dcache"};
    for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
        options.push_back("--document");
        options.push_back(std::to_string(0x500 + i) + ":" + std::to_string(kSizes[i]));
    }
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

std::string recordOf(uint32_t id) {
    char text[64];
    std::snprintf(text, sizeof text, "ObjectID=0x%08x\nType=Document\n", id);
    return text;
}

class DcTransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        loop_ = new Dispatcher;
        Dispatcher::instance(loop_);
    }
    void TearDown() override {
        stub_ = nullptr;
        EXPECT_EQ(DcConnectionFactory::instance()->pending(), 0);
        Dispatcher::instance(nullptr);
        delete loop_;
    }

    // Logs in and asks the server where its document cache listens.
    bool connect(const TestServer& server) {
        stub_ = new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false,
                           OdStub::CLIENT_VERSION, 0);
        return stub_->state() == 0 && stub_->dcServerAddress(cache_);
    }
    DcConnectionPtr cacheConnection() {
        DcConnectionPtr connection =
            DcConnectionFactory::instance()->make(TIOINETAttributes(cache_), nullptr);
        EXPECT_EQ(connection->state(), DcConnection::NEGOTIATED);
        return connection;
    }
    static RString host(const DcConnectionPtr& c) { return c->attributes().thisAddress.host(); }
    static int32_t port(const DcConnectionPtr& c) { return c->attributes().thisAddress.port(); }

    bool runUntil(const std::function<bool()>& done, long seconds = 60) {
        long sec = seconds, usec = 0;
        while (!done()) {
            if (sec == 0 && usec == 0) return false;
            loop_->dispatch(sec, usec);
        }
        return true;
    }

    NativeTestEnv env_;
    Dispatcher* loop_ = nullptr;
    OdStubPtr stub_;
    INETAddress cache_;
};

std::string readAll(DcConnection& connection) {
    std::string bytes;
    std::vector<char> buffer(65536);
    for (int n; (n = connection.read(buffer.data(), int(buffer.size()))) > 0;)
        bytes.append(buffer.data(), size_t(n));
    return bytes;
}

// The document after its header, with the header's size and number.
std::string documentOf(const std::string& stream, long& size, long& refno) {
    QDDcHeader header;
    const int used = header.add(stream.data(), int(stream.size()));
    EXPECT_TRUE(header.complete());
    size = header.size();
    refno = header.refno();
    return stream.substr(size_t(used));
}

void writeAll(DcConnection& connection, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const int n = connection.write(bytes.data() + written, int(bytes.size() - written));
        ASSERT_GT(n, 0);
        written += size_t(n);
    }
}

std::string headerText(long size, long refno) {
    QDDcHeader header(0);
    header.refno(refno);
    if (size >= 0) header.size(size);
    OBuffer out(64);
    header.write(out);
    return std::string(out.data(), size_t(out.length()));
}

TEST_F(DcTransferTest, PipedDocumentsArriveByteExactBlockingAndThroughTheSpooler) {
    TestServer server(serverOptions());
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    EXPECT_STREQ(cache_.host(), "127.0.0.1");
    for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
        const size_t size = kSizes[i];
        SCOPED_TRACE(size);
        const ObjectID id(uint32_t(0x500 + i));
        const std::string expected = patternBytes(0, size);
        long announced = -1, refno = -1;
        {
            DcConnectionPtr connection = cacheConnection();
            ASSERT_TRUE(stub_->pipeDocument(host(connection), port(connection), id, 1));
            const std::string document = documentOf(readAll(*connection), announced, refno);
            EXPECT_EQ(document.size(), size);
            EXPECT_TRUE(document == expected);
            EXPECT_EQ(announced, long(size));
            EXPECT_EQ(refno, 1);
        }
        // The spooler reads while the stub waits for the server's answer.
        DcConnectionPtr connection = cacheConnection();
        SpoolerPtr spooler(new Spooler);
        FromTIOArgs args;
        args.io = connection.get();
        spooler->from(new FromTransparentIO(args));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        ASSERT_TRUE(stub_->pipeDocument(host(connection), port(connection), id, 7));
        ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
        EXPECT_TRUE(spooler->error().ok()) << spooler->error().dcCode();
        const std::string document = documentOf(sink->bytes, announced, refno);
        EXPECT_EQ(document.size(), size);
        EXPECT_TRUE(document == expected);
        EXPECT_EQ(refno, 7);
        spooler->end();
    }
    // A range of a document: the offsets select [begin, end).
    DcConnectionPtr connection = cacheConnection();
    ASSERT_TRUE(stub_->pipeDocument(host(connection), port(connection), ObjectID(0x503),
                                    QDRangeSpec(0, 4090, 4097), -1L));
    long announced = -1, refno = 0;
    EXPECT_TRUE(documentOf(readAll(*connection), announced, refno) == patternBytes(4090, 7));
    EXPECT_EQ(announced, 7);
}

TEST_F(DcTransferTest, PutDocumentsArriveByteExactBlockingAndThroughTheSpooler) {
    TestServer server(serverOptions());
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    size_t uploads = 0;
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string document = patternBytes(5, size);
        const std::string crc = std::to_string(crc32Of(document));
        for (bool spooled : {false, true}) {
            SCOPED_TRACE(spooled ? "spooler" : "blocking");
            const uint32_t id = spooled ? 0x101 : 0x104;
            DcConnectionPtr connection = cacheConnection();
            const RString endpointHost = host(connection);
            const int32_t endpointPort = port(connection);
            SpoolerPtr spooler(new Spooler);
            SmartPtr<ToTransparentIO> sink;
            if (spooled) {
                spooler->from(new MemorySource(document, 9));
                sink = new ToTransparentIO(nullptr, connection.get(), -1);
                spooler->to(sink.get());
                spooler->begin();
            } else {
                writeAll(*connection, headerText(long(size), 9) + document);
            }
            // A header carries no size of 0: such a document ends when the
            // connection closes, so it must close before the request.
            if (size == 0) {
                ASSERT_TRUE(runUntil([&] { return !spooled || spooler->ended(); }));
                spooler->end();
                sink = nullptr;
                spooler = nullptr;
                connection = nullptr;
            }
            ASSERT_TRUE(stub_->putDocument(endpointHost, endpointPort, ObjectID(id), ""))
                << stub_->state();
            if (spooled && spooler.ok()) {
                ASSERT_TRUE(runUntil([&] { return spooler->ended(); }));
                EXPECT_TRUE(spooler->error().ok());
                EXPECT_EQ(sink->state(), To::FINISHED);
                spooler->end();
            }
            const std::vector<std::string> logged = server.events("upload", ++uploads);
            ASSERT_EQ(logged.size(), uploads);
            EXPECT_EQ(TestServer::field(logged.back(), "bytes"), std::to_string(size));
            EXPECT_EQ(TestServer::field(logged.back(), "crc32"), crc);
            EXPECT_EQ(TestServer::field(logged.back(), "refno"), "9");
            // The server keeps what arrived: the text comes back in a reply.
            RString text;
            QDDcHeader header;
            ASSERT_TRUE(stub_->getText(recordOf(id).c_str(), QDRangeSpec(), header, text));
            EXPECT_EQ(size_t(text.length()), size);
            EXPECT_TRUE(std::string(text.c_str(), size_t(text.length())) == document);
            EXPECT_EQ(header.size(), long(size));
        }
    }
}

TEST_F(DcTransferTest, UploadWithoutSizeEndsWhenTheClientCloses) {
    TestServer server(serverOptions());
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    const std::string document = patternBytes(0, 5000);
    RString endpointHost;
    int32_t endpointPort = 0;
    {
        DcConnectionPtr connection = cacheConnection();
        endpointHost = host(connection);
        endpointPort = port(connection);
        writeAll(*connection, headerText(-1, 3) + document);
    }
    ASSERT_TRUE(stub_->putDocument(endpointHost, endpointPort, ObjectID(0x104), ""));
    const std::vector<std::string> logged = server.events("upload");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(TestServer::field(logged[0], "bytes"), "5000");
    EXPECT_EQ(TestServer::field(logged[0], "size"), "-1");
    EXPECT_EQ(TestServer::field(logged[0], "crc32"), std::to_string(crc32Of(document)));
}

TEST_F(DcTransferTest, RemoteAndScriptRequestsCarryTheirDataWhole) {
    TestServer server(serverOptions());
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    // Data with NUL bytes travels counted, so it arrives whole.
    const std::string data("a\0b\xff", 4);
    RString text;
    ASSERT_TRUE(stub_->getRemote("fetch", RString(data.data(), int(data.size())), text));
    EXPECT_TRUE(std::string(text.c_str(), size_t(text.length())) == "REMOTE fetch\n" + data);
    ASSERT_TRUE(stub_->getCGI("run", RString(data.data(), int(data.size())), text));
    EXPECT_TRUE(std::string(text.c_str(), size_t(text.length())) == "CGI run\n" + data);
    // An objects reply's block is a text: it ends at its first NUL.
    RStringArray objects;
    ASSERT_TRUE(stub_->getRemoteObjects("list", "b\xff c", objects));
    ASSERT_EQ(objects.count(), 2);
    EXPECT_STREQ(objects[0].c_str(), "list");
    EXPECT_STREQ(objects[1].c_str(), "b\xff c");

    // The put forms send their data as a document to the endpoint.
    const std::string document = patternBytes(1, 4097);
    for (bool cgi : {false, true}) {
        SCOPED_TRACE(cgi ? "putCGI" : "putRemote");
        DcConnectionPtr connection = cacheConnection();
        const RString bytes(document.data(), int(document.size()));
        ASSERT_TRUE(cgi ? stub_->putCGI(host(connection), port(connection), "q", bytes, 12)
                        : stub_->putRemote("q", bytes, host(connection), port(connection), 12));
        long announced = -1, refno = -1;
        EXPECT_TRUE(documentOf(readAll(*connection), announced, refno) == document);
        EXPECT_EQ(announced, 4097);
        EXPECT_EQ(refno, 12);
    }
}

TEST_F(DcTransferTest, TransfersToAnUnknownEndpointFail) {
    TestServer server(serverOptions());
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    // A connection that was matched once is gone: the second request finds
    // nothing there, as does a port nobody connected from.
    DcConnectionPtr connection = cacheConnection();
    ASSERT_TRUE(stub_->pipeDocument(host(connection), port(connection), ObjectID(0x501), 1));
    EXPECT_FALSE(stub_->pipeDocument(host(connection), port(connection), ObjectID(0x501), 1));
    EXPECT_EQ(stub_->state(), kNoConnection);
    EXPECT_FALSE(stub_->putDocument("127.0.0.1", 1, ObjectID(0x101), ""));
    EXPECT_EQ(stub_->state(), kNoConnection);
}

TEST_F(DcTransferTest, CacheFaultsDuringASpooledDownload) {
    struct Case {
        const char* fault;
        int spoolerCode;
        size_t received;  // document bytes after the header
    };
    // A silent cache fails the source after its time-out; a cache that
    // closes early ends the document short of the size its header gave,
    // which the reader sees.
    const Case cases[] = {{"dc-stall", DcErrorBase::DC_JOB_TIMED_OUT, 0},
                          {"dc-truncate=100", DcErrorBase::DC_NO_ERROR, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestServer server(serverOptions({"--fault", c.fault}));
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(connect(server));
        DcConnectionPtr connection = cacheConnection();
        SpoolerPtr spooler(new Spooler);
        FromTIOArgs args;
        args.io = connection.get();
        args.timeout = 1;
        spooler->from(new FromTransparentIO(args));
        SmartPtr<CollectSink> sink(new CollectSink);
        spooler->to(sink.get());
        spooler->begin();
        ASSERT_TRUE(stub_->pipeDocument(host(connection), port(connection), ObjectID(0x504), 1));
        ASSERT_TRUE(runUntil([&] { return spooler->ended(); }, 20));
        EXPECT_EQ(spooler->error().dcCode(), c.spoolerCode);
        if (c.received == 0) {
            EXPECT_TRUE(sink->bytes.empty());
        } else {
            long announced = -1, refno = -1;
            EXPECT_TRUE(documentOf(sink->bytes, announced, refno) == patternBytes(0, c.received));
            EXPECT_EQ(announced, long(kSizes[4]));
        }
        spooler->end();
        stub_ = nullptr;
    }
}

TEST_F(DcTransferTest, UploadCutShortByTheCacheIsNeverDone) {
    // The native connection must outlive a sink that may only fail by its
    // time-out on a loaded machine (when the close is no reset).
    TestServer server(serverOptions({"--fault", "dc-close-upload=4096", "--idle-timeout", "60"}));
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(connect(server));
    RString before;
    ASSERT_TRUE(stub_->getText(recordOf(0x101).c_str(), before));
    DcConnectionPtr connection = cacheConnection();
    SpoolerPtr spooler(new Spooler);
    spooler->from(new MemorySource(patternBytes(0, 10u * 1024 * 1024), 2));
    SmartPtr<ToTransparentIO> sink(new ToTransparentIO(nullptr, connection.get(), 5));
    spooler->to(sink.get());
    spooler->begin();
    EXPECT_FALSE(stub_->putDocument(host(connection), port(connection), ObjectID(0x101), ""));
    EXPECT_EQ(stub_->state(), kTooFewData);
    // The spooler ends on its own: the closed connection fails the sink.
    ASSERT_TRUE(runUntil([&] { return spooler->ended(); }, 30));
    EXPECT_EQ(sink->state(), To::DCERROR);
    EXPECT_TRUE(spooler->error().failed());
    spooler->end();
    RString after;
    ASSERT_TRUE(stub_->getText(recordOf(0x101).c_str(), after));
    EXPECT_STREQ(after.c_str(), before.c_str());
}

}  // namespace
