// The HTTP medium against the loopback test server: identification, status
// failures, broken replies, reply bodies of known and unknown length,
// keep-alive, the inactivity limit, and requests refused before sending.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/qdtp/qdtpmediumunix.h"
#include "api/qdtp/qdtpproterror.h"
#include "common/http/base64.h"
#include "common/utils/verbose.h"
#include "qdtppeers.h"
#include "qdtptestutil.h"
#include "support/isolatednames.h"
#include "support/stopwhen.h"

namespace {

using Codes = std::vector<std::string>;

std::string field(const std::string& line, const std::string& name) {
    return TestServer::field(line, name);
}

// The request entries of the log once `count` answers have gone out.
std::vector<std::string> requestsAfter(const TestServer& server, size_t count) {
    EXPECT_EQ(server.events("answer", count).size(), count);
    return server.events("request", 0);
}

size_t connections(const TestServer& server) {
    return server.events("accepted", 0).size();
}

// A content that claims more bytes than it gives.
class ShortContent : public ContentImpl_RString {
  public:
    ShortContent() : ContentImpl_RString("0123456789") {}
    int length() override { return 100; }
};

// A content of unknown length.
class UnknownLengthContent : public ContentImpl_RString {
  public:
    UnknownLengthContent() : ContentImpl_RString("abc") {}
    int length() override { return -1; }
};

// A content that gives at most 1000 bytes a read, as a slow file may.
class DribbledContent : public ContentImpl_RString {
  public:
    explicit DribbledContent(const std::string& bytes) : ContentImpl_RString(rs(bytes)) {}
    int read(char* buffer, int n) override {
        return ContentImpl_RString::read(buffer, std::min(n, 1000));
    }
};

// In the isolated names child: /etc/hosts holds these lines.
bool writeHosts(const std::string& lines) {
    std::ofstream hosts("/etc/hosts", std::ios::trunc);
    hosts << lines;
    hosts.close();
    return bool(hosts);
}

}  // namespace

// ---------------------------------------------------------- identification

TEST_F(QDTPMediumTest, IdentifyAcceptedKeepsTheCredential) {
    TestServer server({"qdtp", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    QDTPIdentifyResponsePtr identified = medium.identify("alice", "secret");
    EXPECT_EQ(reasons(identified->error), Codes{});
    EXPECT_TRUE(medium.hasCredential());
    exchangeOk(medium);

    const std::vector<std::string> requests = requestsAfter(server, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(field(requests[0], "content_length"), "0");
    EXPECT_EQ(field(requests[0], "body"), "");
    for (const std::string& request : requests) {
        EXPECT_EQ(field(request, "user"), "alice");
        EXPECT_EQ(field(request, "http_version"), "1.0");
        EXPECT_EQ(field(request, "uri"), "/cgi-bin/QD_API_QDTP");
    }
}

TEST_F(QDTPMediumTest, IdentifyRefusedForgetsTheCredential) {
    struct Case {
        std::vector<std::string> server;
        const char* password;
    };
    const std::vector<Case> cases = {
        {{"qdtp", "--user", "alice:secret"}, "wrong"},                              // 401
        {{"qdtp", "--user", "alice:secret", "--fault", "status=302@1"}, "secret"},  // not 2xx
        {{"qdtp", "--user", "alice:secret", "--fault", "status=500@1"}, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.back());
        TestServer server(c.server);
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(true);  // so that the next request is the connection's second
        medium.open("127.0.0.1", server.port());
        QDTPIdentifyResponsePtr identified = medium.identify("alice", c.password);
        EXPECT_EQ(reasons(identified->error), Codes{"10003:15"});
        EXPECT_FALSE(medium.hasCredential());
        exchangeOk(medium);
        const std::vector<std::string> requests = requestsAfter(server, 2);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(field(requests[1], "user"), "");  // no Authorization field at all
        EXPECT_EQ(field(requests[1], "head").find(TestServer::hex("Authorization")),
                  std::string::npos);
    }
}

TEST_F(QDTPMediumTest, IdentifyReadsAndDiscardsTheReplyBody) {
    // With keep-alive the next request reuses the connection only when the
    // 12 body bytes were taken off it.
    TestServer server({"qdtp", "--user", "alice:secret", "--fault", "body=hello world!@1"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    EXPECT_EQ(reasons(medium.identify("alice", "secret")->error), Codes{});
    exchangeOk(medium);
    requestsAfter(server, 2);
    EXPECT_EQ(connections(server), 1u);
    EXPECT_EQ(medium.connectionsOpened(), 1);
}

// -------------------------------------------------------- status failures

// The quote is the status code as received, which a script compares with
// "500"; the file field holds the status with the reply's own reason phrase
// and, where the status tells of a peer other than the server, its words: a
// 407 names the peer that asks for proxy credentials, which this client
// never sends, and through a proxy a 502, 503 or 504 names the proxy that
// could not reach the server; both are the line the opening gives. A phrase is
// quoted as printable ASCII only (control bytes, an escape sequence's ESC,
// DEL and bytes over 0x7f each stand as '?') and cut at 64 bytes, so that a
// hostile peer cannot write to the terminal through a line.
TEST_F(QDTPMediumTest, StatusOtherThan2xxIsReason14WithTheStatus) {
    const std::string x63(63, 'x');
    const std::string unreached =
        "the proxy at 127.0.0.1 port P could not reach the server at "
        "qd.example port 8080";
    const struct {
        const char* status;
        std::string phrase;   // the reply's own phrase; empty: the server's usual one
        bool proxy;           // the server is reached through the test server as a proxy
        std::string file;     // P for the server's port
        std::string problem;  // the opening's line, "" for none
    } cases[] = {
        {"404", "", false, "404 Not Found", ""},
        {"500", "", false, "500 Internal Server Error", ""},
        {"500", "", true, "500 Internal Server Error", ""},
        {"302", "", false, "302 Found", ""},
        {"199", "", false, "199 Status", ""},
        {"407", "", false,
         "407 Proxy Authentication Required: the peer at 127.0.0.1 port P asks for proxy "
         "credentials, which this client does not send",
         "the peer at 127.0.0.1 port P asks for proxy credentials, which this client does not "
         "send: 407 Proxy Authentication Required"},
        {"502", "", true, "502 Bad Gateway: " + unreached, unreached + ": 502 Bad Gateway"},
        {"504", "", true, "504 Gateway Timeout: " + unreached, unreached + ": 504 Gateway Timeout"},
        // A proxy's 503 (squid's, where it cannot connect) may be the server's
        // own as well: the line names both.
        {"503", "", true,
         "503 Service Unavailable: " + unreached + ", or the server is unavailable",
         unreached + ", or the server is unavailable: 503 Service Unavailable"},
        // The server's own 502, 503 or 504, without a proxy, tells of no other
        // peer.
        {"502", "", false, "502 Bad Gateway", ""},
        {"503", "", false, "503 Service Unavailable", ""},
        {"504", "", false, "504 Gateway Timeout", ""},
        {"502", "\x01\x1b[2J\x1b]0;owned\x07 \x7f\xc3\xa9\xff\tend", false,
         "502 ??[2J?]0;owned? ?????end", ""},
        // 64 bytes are quoted whole, the 65th is cut.
        {"502", x63 + "\x1b", false, "502 " + x63 + "?", ""},
        {"502", x63 + "\x1b!", false, "502 " + x63 + "?", ""},
        {"502", x63 + "yz", false, "502 " + x63 + "y", ""},
        {"502", std::string(4000, 'w'), false, "502 " + std::string(64, 'w'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.file + (c.proxy ? " (proxy)" : ""));
        std::vector<std::string> options = {"qdtp", "--fault", std::string("status=") + c.status};
        if (!c.phrase.empty())
            options.insert(options.end(), {"--fault", "phrase=" + TestServer::hex(c.phrase)});
        TestServer server(options);
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        if (c.proxy) medium.setproxy("127.0.0.1", server.port());
        medium.open(c.proxy ? "qd.example" : "127.0.0.1", c.proxy ? 8080 : server.port());
        QDTPResponsePtr response = exchange(medium);
        ASSERT_EQ(reasons(response->error), Codes{"10003:14"});
        const auto withPort = [&server](std::string text) {
            const size_t at = text.find("port P");
            if (at != std::string::npos) text.replace(at + 5, 1, std::to_string(server.port()));
            return text;
        };
        EXPECT_EQ(str(lastReason(response->error).quote()), c.status);
        EXPECT_EQ(str(lastReason(response->error).file()), withPort(c.file));
        EXPECT_EQ(str(medium.peerProblem()), withPort(c.problem));
        EXPECT_FALSE(response->content.impl().ok());
        requestsAfter(server, 1);
        EXPECT_EQ(connections(server), 1u);  // a redirection is not followed
    }
}

TEST_F(QDTPMediumTest, RefusedConnectIsReason11WithHostAndPort) {
    const int nobody = freeLoopbackPort();
    ASSERT_GT(nobody, 0);
    QDTPMediumUnix direct;
    direct.open("127.0.0.1", nobody);
    QDTPResponsePtr response = exchange(direct);
    ASSERT_EQ(reasons(response->error), Codes{"10003:11"});
    EXPECT_EQ(str(lastReason(response->error).file()), "127.0.0.1");
    EXPECT_EQ(lastReason(response->error).line(), nobody);
    EXPECT_EQ(str(lastReason(response->error).quote()), "");

    // Through a proxy the reason names the proxy, which is what failed.
    QDTPMediumUnix proxied;
    proxied.setproxy("127.0.0.1", nobody);
    proxied.open("qd.example", 80);
    QDTPIdentifyResponsePtr identified = proxied.identify("u", "p");
    ASSERT_EQ(reasons(identified->error), Codes{"10003:11"});
    EXPECT_EQ(lastReason(identified->error).line(), nobody);
    EXPECT_TRUE(proxied.hasCredential());  // kept after a failed exchange
}

// The tests of QDTPMediumNamesChild look names up in a hosts file of their
// own, which they may rewrite.
TEST_F(QDTPMediumTest, NameLookups) {
    EXPECT_EQ(runWithIsolatedNames("QDTPMediumNamesChild.*"), 0);
}

class QDTPMediumNamesChild : public QDTPMediumTest {
  protected:
    void TearDown() override {
        writeHosts(kIsolatedHosts);
        QDTPMediumTest::TearDown();
    }
};

// A medium looks its host up for its first connection only: later ones
// reuse the address, also where the name has come to stand for another
// since. A lookup that gave no address is tried again at the next request,
// and another medium, or another port, looks the name up anew.
TEST_F(QDTPMediumNamesChild, TheHostIsLookedUpOnceForAllConnections) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by QDTPMediumTest.NameLookups";
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(writeHosts("127.0.0.1 localhost\n")) << "the hosts file cannot be written";
    QDTPMediumUnix medium;
    medium.open("qd-test-moving", server.port());
    QDTPResponsePtr unknown = exchange(medium);
    ASSERT_EQ(reasons(unknown->error), Codes{"10003:11"});
    EXPECT_EQ(str(medium.connectProblem()), "no connection to the server at qd-test-moving port " +
                                                std::to_string(server.port()) +
                                                ": the host name gives no address");

    ASSERT_TRUE(writeHosts("127.0.0.1 qd-test-moving\n"));
    exchangeOk(medium);
    // Nothing listens on 127.0.0.2: a connect there is refused.
    ASSERT_TRUE(writeHosts("127.0.0.2 qd-test-moving\n"));
    exchangeOk(medium);
    exchangeOk(medium);
    EXPECT_EQ(medium.connectionsOpened(), 3);
    requestsAfter(server, 3);
    EXPECT_EQ(connections(server), 3u);

    const std::string moved = "the connection to the server at qd-test-moving (127.0.0.2) port " +
                              std::to_string(server.port()) + " was refused: nothing listens there";
    QDTPMediumUnix other;
    other.open("qd-test-moving", server.port());
    EXPECT_EQ(reasons(exchange(other)->error), Codes{"10003:11"});
    EXPECT_EQ(str(other.connectProblem()), moved);
}

// ----------------------------------------------------------- broken replies

TEST_F(QDTPMediumTest, BrokenOrMissingReplyHeadIsReason13) {
    for (const char* fault : {"close-mid-head", "bad-status-line", "truncate=0"}) {
        SCOPED_TRACE(fault);
        TestServer server({"qdtp", "--fault", fault});
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.open("127.0.0.1", server.port());
        QDTPResponsePtr response = exchange(medium);
        EXPECT_EQ(reasons(response->error), Codes{"10003:13"});
        EXPECT_FALSE(response->content.impl().ok());
    }
}

// A server silent before the head is whole times out, and the reason says
// so and names it: silent from the start of the medium's first reply (the
// opening's limit), from the start of a later one (the inactivity limit),
// and after half of the first head (the opening's limit again: one
// deadline for the whole head, where the rest of it once had a limit a
// read).
TEST_F(QDTPMediumTest, ASilentReplyHeadIsReason21ThatSaysItTimedOut) {
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    struct Case {
        const char* fault;
        int answeredBefore;  // replies the medium had, kept alive, before the silent one
        std::string quote;   // P for the server's port
    };
    const Case cases[] = {
        {"delay=5000", 0,
         "the server at 127.0.0.1 port P gave no answer to QDTP within 1 s: it is silent, or it "
         "is no HTTP server"},
        {"delay=5000@2", 1,
         "nothing came for 1 s (QD_IDLE_TIMEOUT) after 0 bytes of the reply head from the "
         "server at 127.0.0.1 port P"},
        // The first half of the answer holds part of the head.
        {"split=5000", 0,
         "the server at 127.0.0.1 port P gave no whole answer to QDTP within 1 s: only # "
         "bytes of its reply head came"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestServer server({"qdtp", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(true);
        medium.open("127.0.0.1", server.port());
        for (int i = 0; i < c.answeredBefore; ++i) exchangeOk(medium);
        QDTPResponsePtr response = exchange(medium);
        EXPECT_EQ(reasons(response->error), Codes{"10003:21"});
        const std::string quote = str(lastReason(response->error).quote());
        std::string expected = c.quote;
        const size_t at = expected.find("port P");
        if (at != std::string::npos) expected.replace(at + 5, 1, std::to_string(server.port()));
        // '#' stands for the bytes of the head that came.
        const size_t count = expected.find('#');
        if (count != std::string::npos) {
            const std::string tail = expected.substr(count + 1);
            expected.resize(count);
            ASSERT_GT(quote.size(), expected.size() + tail.size()) << quote;
            EXPECT_EQ(quote.substr(0, expected.size()), expected);
            EXPECT_EQ(quote.substr(quote.size() - tail.size()), tail);
            EXPECT_GT(std::atoi(quote.c_str() + expected.size()), 0) << quote;
            expected = quote;
        } else {
            EXPECT_EQ(quote, expected);
        }
        EXPECT_EQ(str(medium.peerProblem()), c.answeredBefore == 0 ? expected : std::string());
        EXPECT_FALSE(response->content.impl().ok());
    }
}

TEST_F(QDTPMediumTest, ReplyBodyOfKnownAndUnknownLength) {
    struct Case {
        std::vector<std::string> server;
        int length;  // what the content announces
    };
    const int echoLength = int(echoOf(kObjects).size());
    const std::vector<Case> cases = {
        {{"qdtp"}, echoLength},
        {{"qdtp", "--fault", "no-length"}, -1},  // read to the close
        {{"qdtp", "--http-version", "1.1"}, echoLength},
        {{"qdtp", "--fault", "split=50"}, echoLength},  // head and body in pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.back());
        TestServer server(c.server);
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.open("127.0.0.1", server.port());
        QDTPResponsePtr response = exchange(medium);
        ASSERT_EQ(reasons(response->error), Codes{});
        EXPECT_EQ(response->content.length(), c.length);
        const BodyRead read = readBody(response->content);
        EXPECT_EQ(read.bytes, echoOf(kObjects));
        EXPECT_EQ(read.last, 0);
        EXPECT_TRUE(response->content.eof());
    }
}

TEST_F(QDTPMediumTest, BodyCutShortFailsTheStream) {
    TestServer server({"qdtp", "--fault", "close-mid-body"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    QDTPResponsePtr response = exchange(medium);
    ASSERT_EQ(reasons(response->error), Codes{});
    const BodyRead read = readBody(response->content);
    EXPECT_EQ(read.last, -1);
    EXPECT_LT(read.bytes.size(), echoOf(kObjects).size());
    EXPECT_EQ(reasons(response->content.error()), (Codes{"50002:4", "10003:20"}));
}

namespace {

// The peer a medium talks to, as a line of a broken reply or request names
// it: the server at 127.0.0.1, or through a proxy the proxy there on the way
// to the server qd.example.
std::string peerOnTheLine(bool proxy, int port) {
    return proxy ? "the proxy at 127.0.0.1 port " + std::to_string(port) +
                       " on the way to the server at qd.example port 80"
                 : "the server at 127.0.0.1 port " + std::to_string(port);
}

// A medium for the server at port, or for qd.example through the proxy there.
void aim(QDTPMediumUnix& medium, bool proxy, int port) {
    if (proxy) medium.setproxy("127.0.0.1", port);
    medium.open(proxy ? "qd.example" : "127.0.0.1", proxy ? 80 : port);
}

}  // namespace

// A body that breaks off after its head (closed, reset, silent for the
// idle limit) fails its stream with a reason that says how and where and
// names the peer that did it (through a proxy the proxy, the only peer
// talked to: the line once said "the server closed the connection" for a
// proxy's close, and named nobody for a reset), every later read fails
// without touching the connection, and the next request of a kept-alive
// medium goes on a new connection. The silent one is waited for once:
// dropping its content reads nothing more.
TEST_F(QDTPMediumTest, ABodyThatBreaksOffFailsItsStreamAndItsConnection) {
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    const int length = int(echoOf(kObjects).size());
    const std::string of = " of " + std::to_string(length) + " bytes of the reply body";
    const std::string last = std::to_string(length - 1);
    // PEER stands for the peer's words.
    struct Case {
        std::string fault;
        bool proxy;
        const char* code;
        std::string quote;
    };
    const Case cases[] = {
        {"cut-body=2:10", false, "10003:20", "PEER closed the connection after 10" + of},
        {"cut-body=2:10", true, "10003:20", "PEER closed the connection after 10" + of},
        {"reset-body=2:10", false, "10003:20",
         "Connection reset by peer, after 10" + of + " from PEER"},
        {"reset-body=2:10", true, "10003:20",
         "Connection reset by peer, after 10" + of + " from PEER"},
        {"stall-body=2:10", false, "10003:21",
         "nothing came for 1 s (QD_IDLE_TIMEOUT) after 10" + of + " from PEER"},
        // The body's first and last byte.
        {"cut-body=2:0", false, "10003:20", "PEER closed the connection after 0" + of},
        {"cut-body=2:" + last, false, "10003:20", "PEER closed the connection after " + last + of},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + (c.proxy ? " through a proxy" : ""));
        TestServer server({"qdtp", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(true);
        aim(medium, c.proxy, server.port());
        exchangeOk(medium);
        {
            QDTPResponsePtr response = exchange(medium);
            ASSERT_EQ(reasons(response->error), Codes{});
            const BodyRead read = readBody(response->content);
            EXPECT_EQ(read.last, -1);
            EXPECT_EQ(read.bytes, echoOf(kObjects).substr(0, read.bytes.size()));
            const ErrorPrivate& error = response->content.error();
            ASSERT_FALSE(error.reasons().count() == 0);
            EXPECT_EQ(reasons(error).back(), c.code);
            std::string quote = c.quote;
            quote.replace(quote.find("PEER"), 4, peerOnTheLine(c.proxy, server.port()));
            EXPECT_EQ(str(lastReason(error).quote()), quote);
            char byte;
            EXPECT_EQ(response->content.read(&byte, 1), -1);
            EXPECT_EQ(reasons(response->content.error()).size(), reasons(error).size());
        }
        exchangeOk(medium);
        EXPECT_EQ(medium.connectionsOpened(), 2);
        EXPECT_EQ(connections(server), 2u);
    }
    // Dropped unread: the silent body is given up once, and the next request
    // is not sent on its connection.
    TestServer server({"qdtp", "--fault", "stall-body=1:10"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    EXPECT_EQ(reasons(exchange(medium)->error), Codes{});
    exchangeOk(medium);
    EXPECT_EQ(medium.connectionsOpened(), 2);
    const std::vector<std::string> stalled = server.events("stalled");
    ASSERT_EQ(stalled.size(), 1u);
    EXPECT_LT(std::atof(field(stalled[0], "seconds").c_str()), 1.5);
}

// A later reply whose head the peer closes or resets names that peer and
// how far the head came; through a proxy the proxy, on the way to the
// server. The close once said "the server closed the connection before the
// head's end" for a proxy's close too, and a reset named nobody.
TEST_F(QDTPMediumTest, AReplyHeadThatBreaksOffNamesThePeer) {
    const struct {
        const char* fault;
        bool proxy;
        std::string quote;  // PEER for the peer's words
    } cases[] = {
        {"cut-head=2:5", false, "PEER closed the connection after 5 bytes of the reply head"},
        {"cut-head=2:5", true, "PEER closed the connection after 5 bytes of the reply head"},
        {"cut-head=2:0", true, "PEER closed the connection after 0 bytes of the reply head"},
        {"reset-head=2:5", false,
         "Connection reset by peer, after 5 bytes of the reply head from PEER"},
        {"reset-head=2:0", true,
         "Connection reset by peer, after 0 bytes of the reply head from PEER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.proxy ? " through a proxy" : ""));
        TestServer server({"qdtp", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        aim(medium, c.proxy, server.port());
        exchangeOk(medium);
        QDTPResponsePtr response = exchange(medium);
        ASSERT_EQ(reasons(response->error), Codes{"10003:13"});
        std::string quote = c.quote;
        quote.replace(quote.find("PEER"), 4, peerOnTheLine(c.proxy, server.port()));
        EXPECT_EQ(str(lastReason(response->error).quote()), quote);
        EXPECT_FALSE(response->content.impl().ok());
    }
}

// --------------------------------------------------------------- keep-alive

TEST_F(QDTPMediumTest, KeepAliveReusesTheConnectionOnlyWhenBothAgree) {
    struct Case {
        std::vector<std::string> server;
        bool wish;
        size_t connections;
    };
    const std::vector<Case> cases = {
        {{"qdtp"}, true, 1},
        {{"qdtp", "--keep-alive-token", "kEeP-aLiVe"}, true, 1},
        {{"qdtp", "--http-version", "1.1"}, true, 1},
        {{"qdtp", "--fault", "no-keep-alive"}, true, 4},  // the server says close
        {{"qdtp"}, false, 4},                             // not asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.back() + (c.wish ? " wished" : " not wished"));
        TestServer server(c.server);
        ASSERT_TRUE(server.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(c.wish);
        medium.open("127.0.0.1", server.port());
        exchangeOk(medium);
        exchangeOk(medium);
        // A body nobody reads is taken off the connection when dropped.
        EXPECT_EQ(reasons(exchange(medium)->error), Codes{});
        exchangeOk(medium);
        const std::vector<std::string> requests = requestsAfter(server, 4);
        EXPECT_EQ(connections(server), c.connections);
        EXPECT_EQ(medium.connectionsOpened(), int(c.connections));
        for (const std::string& request : requests)
            EXPECT_EQ(field(request, "connection"), c.wish ? "Keep-Alive" : "null");
    }
}

TEST_F(QDTPMediumTest, KeptAliveRequestsDoNotWaitForAcknowledgements) {
    // A request whose head and body left in two small writes would wait for
    // the server's delayed acknowledgement of the head: 40 ms each time on
    // a kept-alive connection. Forty requests stay far below that.
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    exchangeOk(medium);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) exchangeOk(medium);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(40 * 40 / 2));
    EXPECT_EQ(medium.connectionsOpened(), 1);
}

TEST_F(QDTPMediumTest, KeptAliveConnectionClosedByTheServerIsReplacedSilently) {
    TestServer server({"qdtp", "--fault", "drop-after-answer@1"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    exchangeOk(medium);
    ASSERT_EQ(server.events("closed", 1).size(), 1u);  // the server has gone
    exchangeOk(medium);
    requestsAfter(server, 2);
    EXPECT_EQ(connections(server), 2u);
    EXPECT_EQ(medium.connectionsOpened(), 2);
}

TEST_F(QDTPMediumTest, StaleByteOnAKeptConnectionIsDroppedWithIt) {
    // The byte comes well after the reply, so it waits on the connection.
    TestServer server({"qdtp", "--fault", "extra-byte=1000@1"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    exchangeOk(medium);  // reads exactly Content-length bytes
    ASSERT_EQ(server.events("extra-byte", 1).size(), 1u);
    exchangeOk(medium);  // on a new connection, without the stale byte
    requestsAfter(server, 2);
    EXPECT_EQ(connections(server), 2u);
}

// A message held in memory goes out as the same bytes as a stream of it,
// on a new connection and on a kept-alive one, directly and through a
// proxy.
TEST_F(QDTPMediumTest, AMessageInMemoryGoesOutAsItsStreamWould) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    const std::string tail = "Content-length: 65\r\nUser-Agent: QD_API_QDTP/0.2\r\n\r\n";
    const std::string keep = "Connection: Keep-Alive\r\n";
    for (const bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "through a proxy" : "directly");
        SocatTap tap(server.port());
        ASSERT_TRUE(tap.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(true);
        if (proxy) {
            medium.setproxy("127.0.0.1", tap.port());
            medium.open("qd.example", 8080);
        } else {
            medium.open("127.0.0.1", tap.port());
        }
        const std::string head =
            (proxy ? "POST http://qd.example:8080/cgi-bin/QD_API_QDTP HTTP/1.0\r\n"
                   : "POST /cgi-bin/QD_API_QDTP HTTP/1.0\r\n") +
            keep + tail;
        const std::string body = negotiationBody();
        const std::string reply =
            "Version=8\nAction=QD_API_QDTP_VERSIONNEGOTIATION\nContentLength=0\n\n";
        for (const bool inMemory : {true, false, true}) {
            SCOPED_TRACE(inMemory ? "in memory" : "a stream");
            QDTPResponsePtr response =
                inMemory ? medium.qdtp(std::string_view(body)) : medium.qdtp(bodyOf(body));
            ASSERT_EQ(reasons(response->error), Codes{});
            EXPECT_EQ(readBody(response->content).bytes, reply);
        }
        const std::string expected = head + body + head + body + head + body;
        EXPECT_EQ(tap.sent(expected.size()), expected);
        EXPECT_EQ(medium.connectionsOpened(), 1);
    }
}

// ---------------------------------------------------------- writes, limits

TEST_F(QDTPMediumTest, WritingToAVanishedPeerIsReason12NotADeath) {
    TestServer server({"qdtp", "--fault", "close-on-accept"});
    ASSERT_TRUE(server.ok());
    const std::string body(8 << 20, 'x');
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "a stream");
        QDTPMediumUnix medium;
        medium.open("127.0.0.1", server.port());
        QDTPResponsePtr response =
            inMemory ? medium.qdtp(std::string_view(body)) : medium.qdtp(bodyOf(body));
        ASSERT_EQ(reasons(response->error), Codes{"10003:12"});
        const int error = lastReason(response->error).xPos();
        EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
    }
}

// The reason names the peer that stopped taking the request and how much
// of it had gone out; it once had no quote. Through a proxy the proxy.
TEST_F(QDTPMediumTest, APeerThatStopsReadingEndsTheWriteAfterTheInactivityLimit) {
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    const std::string body(32 << 20, 'x');
    for (const int form : {0, 1, 2}) {
        const bool proxy = form == 1;
        const bool inMemory = form == 2;
        SCOPED_TRACE(proxy ? "through a proxy" : inMemory ? "directly, in memory" : "directly");
        int port = 0;
        const int listener = listenLoopback(port);  // accepts in the kernel, never reads
        ASSERT_GE(listener, 0);
        QDTPMediumUnix medium;
        aim(medium, proxy, port);
        QDTPResponsePtr response =
            inMemory ? medium.qdtp(std::string_view(body)) : medium.qdtp(bodyOf(body));
        close(listener);
        ASSERT_EQ(reasons(response->error), Codes{"10003:12"});
        EXPECT_EQ(lastReason(response->error).xPos(), ETIMEDOUT);
        const std::string quote = str(lastReason(response->error).quote());
        const std::string begins = "nothing was taken for 1 s (QD_IDLE_TIMEOUT) after ";
        const std::string ends = " bytes of the request by " + peerOnTheLine(proxy, port);
        ASSERT_GT(quote.size(), begins.size() + ends.size()) << quote;
        EXPECT_EQ(quote.substr(0, begins.size()), begins) << quote;
        EXPECT_EQ(quote.substr(quote.size() - ends.size()), ends) << quote;
        // "N of M": some of the request went out, not all of it.
        long sent = 0, length = 0;
        ASSERT_EQ(std::sscanf(quote.c_str() + begins.size(), "%ld of %ld", &sent, &length), 2)
            << quote;
        EXPECT_GT(sent, 0) << quote;
        EXPECT_LT(sent, length) << quote;
        EXPECT_GT(length, long(body.size())) << quote;
    }
}

// A stop now ends the wait for the reply head at once, as a silent server's
// limit does (reason 13), once the server has the request; one before the
// request ends its connect (reason 11); a stop between tasks lets a slow
// reply come.
class QDTPMediumStopTest : public QDTPMediumTest {
  protected:
    void SetUp() override {
        withdrawStop();
        QDTPMediumTest::SetUp();
    }
    void TearDown() override {
        QDTPMediumTest::TearDown();
        withdrawStop();
    }
};

TEST_F(QDTPMediumStopTest, AStopNowEndsTheWaitForTheReply) {
    TestServer server({"qdtp", "--fault", "stall"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    std::thread stopper([&server] {
        server.events("request");
        requestStop(true);
    });
    QDTPResponsePtr response = exchange(medium);
    stopper.join();
    EXPECT_EQ(reasons(response->error), Codes{"10003:13"});
    EXPECT_FALSE(response->content.impl().ok());

    QDTPMediumUnix late;
    late.open("127.0.0.1", server.port());
    response = exchange(late);
    EXPECT_EQ(reasons(response->error), Codes{"10003:11"});
    EXPECT_EQ(connections(server), 1u);
}

TEST_F(QDTPMediumStopTest, AStopBetweenTasksLetsASlowReplyCome) {
    TestServer server({"qdtp", "--fault", "delay=300"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    requestStop(false);
    exchangeOk(medium);
}

TEST_F(QDTPMediumTest, RequestsThatCannotBeSentCorrectlyAreRefusedBeforeConnecting) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setproxy("127.0.0.1", server.port());
    for (const char* host : {"evil\r\nX-Injected: 1", "two words", "tab\there", "lf\n"}) {
        SCOPED_TRACE(host);
        medium.open(host, 80);
        QDTPResponsePtr response = exchange(medium);
        ASSERT_EQ(reasons(response->error), Codes{"10003:18"});
        EXPECT_EQ(str(lastReason(response->error).quote()), "server host");
    }
    medium.open("qd.example", 80);
    QDTPResponsePtr unknown = medium.qdtp(ContentImplPtr(new UnknownLengthContent()));
    ASSERT_EQ(reasons(unknown->error), Codes{"10003:16"});
    EXPECT_EQ(lastReason(unknown->error).xPos(), -1);
    EXPECT_EQ(medium.connectionsOpened(), 0);

    exchangeOk(medium);  // the first request that reached the server
    const std::vector<std::string> requests = requestsAfter(server, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(field(requests[0], "uri"), "http://qd.example/cgi-bin/QD_API_QDTP");
    EXPECT_EQ(connections(server), 1u);
}

TEST_F(QDTPMediumTest, ABodyThatEndsEarlyBreaksTheRequest) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    QDTPResponsePtr response = medium.qdtp(ContentImplPtr(new ShortContent()));
    // The request's own content ended early, which says so: no write
    // failure blames the server (an uploader took it as a lost server).
    ASSERT_EQ(reasons(response->error), Codes{"50002:4"});
    EXPECT_EQ(str(lastReason(response->error).quote()),
              "the request's content ended after 10 of 100 bytes");
    // The server saw the connection end before the promised 100 bytes.
    ASSERT_EQ(server.events("error", 1).size(), 1u);
    EXPECT_EQ(field(server.events("error", 0)[0], "text"), "body ended early");
}

TEST_F(QDTPMediumTest, ProxyEqualToTheServerIsDropped) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    medium.setproxy("127.0.0.1", server.port());
    EXPECT_FALSE(medium.usesProxy());
    exchangeOk(medium);
    EXPECT_EQ(field(requestsAfter(server, 1)[0], "uri"), "/cgi-bin/QD_API_QDTP");

    QDTPMediumUnix proxied;
    proxied.setproxy("127.0.0.1", server.port());
    proxied.open("127.0.0.1", 80);
    EXPECT_TRUE(proxied.usesProxy());
    EXPECT_EQ(str(proxied.connectHost()), "127.0.0.1");
    EXPECT_EQ(proxied.connectPort(), server.port());
}

// ------------------------------------------------------------ exact bytes

// One medium whose settings change between requests: each head is the one
// of the settings at that moment, with the length of its own body.
TEST_F(QDTPMediumTest, EachRequestHeadFollowsTheSettingsOfTheMoment) {
    TestServer server({"qdtp", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    const std::string path = "POST /cgi-bin/QD_API_QDTP HTTP/1.0\r\n";
    const std::string credential = "Authorization: Basic YWxpY2U6c2VjcmV0\r\n";
    const std::string keep = "Connection: Keep-Alive\r\n";
    const auto tail = [](size_t length) {
        return "Content-length: " + std::to_string(length) +
               "\r\nUser-Agent: QD_API_QDTP/0.2\r\n\r\n";
    };
    const std::string small = messageBody(kObjects);
    const std::string large = messageBody(std::string(kObjects) + std::string(kObjects));
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    std::vector<std::string> heads;
    const auto send = [&](const std::string& body, const std::string& head) {
        QDTPResponsePtr response = medium.qdtp(bodyOf(body));
        ASSERT_EQ(reasons(response->error), Codes{});
        readBody(response->content);
        heads.push_back(head);
    };
    send(small, path + tail(small.size()));
    send(large, path + tail(large.size()));
    medium.setKeepAlive(true);
    send(small, path + keep + tail(small.size()));
    ASSERT_EQ(reasons(medium.identify("alice", "secret")->error), Codes{});
    heads.push_back(path + credential + keep + tail(0));
    send(large, path + credential + keep + tail(large.size()));
    medium.setKeepAlive(false);
    send(small, path + credential + tail(small.size()));
    ASSERT_EQ(reasons(medium.identify("alice", "wrong")->error), Codes{"10003:15"});
    heads.push_back(path + "Authorization: Basic YWxpY2U6d3Jvbmc=\r\n" + tail(0));
    send(small, path + tail(small.size()));  // the refused credential is forgotten

    const std::vector<std::string> requests = requestsAfter(server, heads.size());
    ASSERT_EQ(requests.size(), heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(requests[i], "head"), TestServer::hex(heads[i]));
    }
}

// A request goes out in pieces of 64 KiB, the first with the head: a body
// read a little at a time arrives whole wherever the pieces end (the whole
// request one byte short of a piece, a piece, a byte more, several).
TEST_F(QDTPMediumTest, ALargeBodyArrivesWholeAcrossItsPieces) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    const size_t piece = 64 * 1024;
    const auto requestSize = [](const std::string& body) {
        return std::string("POST /cgi-bin/QD_API_QDTP HTTP/1.0\r\nContent-length: " +
                           std::to_string(body.size()) + "\r\nUser-Agent: QD_API_QDTP/0.2\r\n\r\n")
                   .size() +
               body.size();
    };
    QDTPMediumUnix medium;
    medium.open("127.0.0.1", server.port());
    std::vector<std::string> lengths;
    for (const size_t request : {piece - 1, piece, piece + 1, 3 * piece + 7}) {
        SCOPED_TRACE(request);
        // The object's text is grown or cut until the request has that size.
        size_t text = request - 200;
        std::string objects, body;
        for (int round = 0; round < 3; ++round) {
            objects = "QD_API_QDTP_TYPE=String\n" + std::string(text, 'x') + "\n\n";
            body = messageBody(objects);
            text += request - requestSize(body);
        }
        ASSERT_EQ(requestSize(body), request);
        QDTPResponsePtr response = medium.qdtp(ContentImplPtr(new DribbledContent(body)));
        ASSERT_EQ(reasons(response->error), Codes{});
        EXPECT_EQ(readBody(response->content).bytes, echoOf(objects));
        lengths.push_back(std::to_string(body.size()));
    }
    const std::vector<std::string> requests = requestsAfter(server, lengths.size());
    ASSERT_EQ(requests.size(), lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(field(requests[i], "content_length"), lengths[i]);
}

// Each reply and its body are made in the storage of the last ones dropped:
// on a kept-alive connection a reply after a large one dropped unread (its
// rest drained at the drop, so the next is read on the same connection),
// after one refused by its status and after one whose body broke off reads
// its own body whole, in pieces of every size, with nothing of the others.
TEST_F(QDTPMediumTest, RepliesAfterLargeRefusedAndBrokenOnesReadAfresh) {
    TestServer server({"qdtp", "--fault", "status=500@65", "--fault", "cut-body=67:10"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    medium.open("127.0.0.1", server.port());
    const auto readsWhole = [&](int piece) {
        SCOPED_TRACE(piece);
        QDTPResponsePtr response = exchange(medium);
        ASSERT_EQ(reasons(response->error), Codes{});
        std::string bytes;
        char buffer[64];
        for (int n; bytes.size() < 100000 && (n = response->content.read(buffer, piece)) > 0;)
            bytes.append(buffer, size_t(n));
        EXPECT_EQ(bytes, echoOf(kObjects));
        EXPECT_TRUE(response->content.eof());
        EXPECT_EQ(reasons(response->content.error()), Codes{});
    };
    readsWhole(1);
    {
        const std::string large =
            "QD_API_QDTP_TYPE=String\n" + std::string(200 * 1024, 'x') + "\n\n";
        QDTPResponsePtr response = medium.qdtp(bodyOf(messageBody(large)));
        ASSERT_EQ(reasons(response->error), Codes{});
        char some[100];
        EXPECT_EQ(response->content.read(some, int(sizeof some)), int(sizeof some));
    }
    for (int piece = 2; piece <= 63; ++piece) readsWhole(piece);  // requests 3 to 64
    EXPECT_EQ(medium.connectionsOpened(), 1);
    EXPECT_EQ(reasons(exchange(medium)->error).size(), 1u);  // status 500
    readsWhole(64);
    {
        QDTPResponsePtr response = exchange(medium);  // the 67th reply breaks off
        ASSERT_EQ(reasons(response->error), Codes{});
        EXPECT_EQ(readBody(response->content).last, -1);
    }
    readsWhole(1);
    readsWhole(7);
}

TEST_F(QDTPMediumTest, FirstRequestBytesAsSocatRecordsThem) {
    TestServer server({"qdtp", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    const std::string tail = "Content-length: 65\r\nUser-Agent: QD_API_QDTP/0.2\r\n\r\n";
    const std::string path = "POST /cgi-bin/QD_API_QDTP HTTP/1.0\r\n";
    const std::string credential = "Authorization: Basic YWxpY2U6c2VjcmV0\r\n";
    const std::string keep = "Connection: Keep-Alive\r\n";
    struct Case {
        const char* name;
        bool identify, keepAlive, proxy;
        int serverPort;  // the port named in the absolute URI
        std::string head;
    };
    const std::vector<Case> cases = {
        {"plain", false, false, false, 0, path + tail},
        {"credential", true, false, false, 0, path + credential + tail},
        {"keep-alive", false, true, false, 0, path + keep + tail},
        {"proxy, port 80", false, false, true, 80,
         "POST http://qd.example/cgi-bin/QD_API_QDTP HTTP/1.0\r\n" + tail},
        {"proxy, port 8080", false, false, true, 8080,
         "POST http://qd.example:8080/cgi-bin/QD_API_QDTP HTTP/1.0\r\n" + tail},
        {"everything", true, true, true, 4711,
         "POST http://qd.example:4711/cgi-bin/QD_API_QDTP HTTP/1.0\r\n" + credential + keep + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocatTap tap(server.port());
        ASSERT_TRUE(tap.ok());
        QDTPMediumUnix medium;
        medium.setKeepAlive(c.keepAlive);
        if (c.proxy) {
            medium.setproxy("127.0.0.1", tap.port());
            medium.open("qd.example", c.serverPort);
        } else {
            medium.open("127.0.0.1", tap.port());
        }
        std::string identification;
        if (c.identify) {
            ASSERT_EQ(reasons(medium.identify("alice", "secret")->error), Codes{});
            identification = c.head.substr(0, c.head.size() - tail.size()) +
                             "Content-length: 0\r\nUser-Agent: QD_API_QDTP/0.2\r\n\r\n";
        }
        QDTPResponsePtr response = medium.qdtp(bodyOf(negotiationBody()));
        ASSERT_EQ(reasons(response->error), Codes{});
        EXPECT_EQ(readBody(response->content).bytes,
                  "Version=8\nAction=QD_API_QDTP_VERSIONNEGOTIATION\nContentLength=0\n\n");
        const std::string expected = identification + c.head + negotiationBody();
        EXPECT_EQ(tap.sent(expected.size()), expected);
        if (std::string(c.name) == "plain") {
            EXPECT_EQ(expected.size(), 152u);
        }
    }
}

TEST_F(QDTPMediumTest, TracesNeverShowTheCredential) {
    TestServer server({"qdtp", "--user", "alice:s3cr3t-pw", "--fault", "status=401@2"});
    ASSERT_TRUE(server.ok());
    TempDir dir;
    Verbose::instance().setLevel("ALL");
    ASSERT_TRUE(Verbose::instance().setOutput(dir.file("trace").c_str()));
    {
        QDTPMediumUnix medium;
        medium.setKeepAlive(true);
        medium.setproxy("127.0.0.1", server.port());
        medium.open("qd.example", 8080);
        EXPECT_EQ(reasons(medium.identify("alice", "s3cr3t-pw")->error), Codes{});
        EXPECT_EQ(reasons(exchange(medium)->error), Codes{"10003:14"});
        exchangeOk(medium);
    }
    Verbose::setInstance(new Verbose());  // quiet again, trace file closed
    const std::string trace = dir.read("trace");
    EXPECT_NE(trace.find("QDTPMediumUnix: POST http://qd.example:8080/cgi-bin/QD_API_QDTP"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("with credential"), std::string::npos);
    EXPECT_EQ(trace.find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(trace.find(str(base64Encode("alice:s3cr3t-pw"))), std::string::npos);
    EXPECT_EQ(trace.find("Basic"), std::string::npos);
}
