// The medium through real HTTP proxies (tinyproxy and squid, started here
// on loopback ports), and curl replaying what our client sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/qdtp/qdtpmediumunix.h"
#include "qdtppeers.h"
#include "qdtptestutil.h"

namespace {

using Codes = std::vector<std::string>;

std::string field(const std::string& line, const std::string& name) {
    return TestServer::field(line, name);
}

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

class QDTPProxyTest : public QDTPMediumTest, public ::testing::WithParamInterface<HttpProxy::Kind> {
  protected:
    void SetUp() override {
        QDTPMediumTest::SetUp();
        proxy_.reset(new HttpProxy(GetParam()));
        ASSERT_TRUE(proxy_->ok()) << "could not start " << proxy_->name();
    }
    void TearDown() override {
        proxy_.reset();
        QDTPMediumTest::TearDown();
    }

    bool squid() const { return GetParam() == HttpProxy::SQUID; }

    // A medium that reaches the server through the proxy.
    void route(QDTPMediumUnix& medium, const TestServer& server) {
        medium.setproxy("127.0.0.1", proxy_->port());
        medium.open("127.0.0.1", server.port());
    }

    std::unique_ptr<HttpProxy> proxy_;
};

}  // namespace

TEST_P(QDTPProxyTest, IdentificationAndAnExchange) {
    TestServer server({"qdtp", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    route(medium, server);
    EXPECT_EQ(reasons(medium.identify("alice", "secret")->error), Codes{});
    exchangeOk(medium);

    EXPECT_EQ(server.events("answer", 2).size(), 2u);
    const std::vector<std::string> requests = server.events("request", 0);
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        EXPECT_EQ(field(request, "user"), "alice");  // the credential passes the proxy
        EXPECT_EQ(field(request, "host"), "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(field(request, "http_version"), squid() ? "1.1" : "1.0");
    }
    EXPECT_EQ(unhex(field(requests[1], "body")), messageBody(kObjects));
}

TEST_P(QDTPProxyTest, RefusalsComeThrough) {
    TestServer server({"qdtp", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    route(medium, server);
    EXPECT_EQ(reasons(medium.identify("alice", "guess")->error), Codes{"10003:15"});
    exchangeOk(medium);
    EXPECT_EQ(server.events("answer", 2).size(), 2u);
    EXPECT_EQ(field(server.events("request", 0)[1], "user"), "");

    TestServer missing({"qdtp", "--fault", "status=404"});
    ASSERT_TRUE(missing.ok());
    QDTPMediumUnix lost;
    route(lost, missing);
    QDTPResponsePtr response = exchange(lost);
    ASSERT_EQ(reasons(response->error), Codes{"10003:14"});
    // The status code as the quote, with the reason phrase as the proxy
    // passes it on in the file field.
    EXPECT_EQ(str(lastReason(response->error).quote()), "404");
    EXPECT_EQ(str(lastReason(response->error).file()), "404 Not Found");
}

// A server nobody listens for: squid answers 503 of its own, and the line
// names the proxy with what it said; tinyproxy answers 500 with a phrase of
// its own ("Unable to connect"), which the reason quotes as the proxy gave it.
TEST_P(QDTPProxyTest, AServerNobodyListensForIsTheProxysAnswer) {
    const int nobody = freeLoopbackPort();
    ASSERT_GT(nobody, 0);
    QDTPMediumUnix medium;
    medium.setproxy("127.0.0.1", proxy_->port());
    medium.open("127.0.0.1", nobody);
    QDTPResponsePtr response = exchange(medium);
    ASSERT_EQ(reasons(response->error), Codes{"10003:14"});
    const std::string status = str(lastReason(response->error).quote());
    const std::string proxy = "the proxy at 127.0.0.1 port " + std::to_string(proxy_->port());
    const std::string unavailable = proxy + " could not reach the server at 127.0.0.1 port " +
                                    std::to_string(nobody) + ", or the server is unavailable";
    if (squid()) {
        EXPECT_EQ(status, "503");
        EXPECT_EQ(str(lastReason(response->error).file()),
                  "503 Service Unavailable: " + unavailable);
        EXPECT_EQ(str(medium.peerProblem()), unavailable + ": 503 Service Unavailable");
    } else {
        EXPECT_EQ(status, "500");
        EXPECT_EQ(str(lastReason(response->error).file()), "500 Unable to connect");
        EXPECT_EQ(str(medium.peerProblem()), "");
    }
}

TEST_P(QDTPProxyTest, BrokenAndUnframedReplies) {
    // A server that vanishes mid-head: tinyproxy answers with an error
    // status of its own; squid passes on the status it got, with the head
    // cut short and no body, which leaves the reply without a QDTP header
    // for the layer above to report.
    TestServer broken({"qdtp", "--fault", "close-mid-head"});
    ASSERT_TRUE(broken.ok());
    QDTPMediumUnix medium;
    route(medium, broken);
    QDTPResponsePtr response = exchange(medium);
    if (squid()) {
        ASSERT_EQ(reasons(response->error), Codes{});
        EXPECT_EQ(readBody(response->content).bytes, "");
    } else {
        ASSERT_EQ(reasons(response->error), Codes{"10003:14"});
        EXPECT_EQ(str(lastReason(response->error).quote()).substr(0, 1), "5");
    }

    // Without Content-length the body reaches the client up to the close.
    TestServer unframed({"qdtp", "--fault", "no-length"});
    ASSERT_TRUE(unframed.ok());
    QDTPMediumUnix reader;
    route(reader, unframed);
    exchangeOk(reader);
}

TEST_P(QDTPProxyTest, KeepAliveThroughTheProxy) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    medium.setKeepAlive(true);
    route(medium, server);
    for (int i = 0; i < 3; ++i) exchangeOk(medium);
    // squid keeps the client's connection; tinyproxy answers without a
    // Connection field, so each request opens a new one.
    EXPECT_EQ(medium.connectionsOpened(), squid() ? 1 : 3);
}

TEST_P(QDTPProxyTest, CurlReplaysWhatOurClientSent) {
    TestServer server({"qdtp"});
    ASSERT_TRUE(server.ok());
    QDTPMediumUnix medium;
    route(medium, server);
    QDTPResponsePtr response = exchange(medium);
    ASSERT_EQ(reasons(response->error), Codes{});
    const std::string ours = readBody(response->content).bytes;
    EXPECT_EQ(server.events("answer", 1).size(), 1u);
    const std::string sent = unhex(field(server.events("request", 0)[0], "body"));
    EXPECT_EQ(sent, messageBody(kObjects));

    TempDir dir;
    ASSERT_TRUE(dir.write("body", sent));
    for (int via : {0, proxy_->port()}) {
        SCOPED_TRACE(via);
        const std::string reply = curlPost(dir.file("body"), server.port(), via);
        const size_t end = reply.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << reply;
        EXPECT_EQ(reply.substr(end + 4), ours);
        if (via != 0) {
            EXPECT_EQ(reply.substr(0, 9), squid() ? "HTTP/1.1 " : "HTTP/1.0 ");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Proxies, QDTPProxyTest,
                         ::testing::Values(HttpProxy::TINYPROXY, HttpProxy::SQUID),
                         [](const ::testing::TestParamInfo<HttpProxy::Kind>& info) {
                             return std::string(info.param == HttpProxy::SQUID ? "squid"
                                                                               : "tinyproxy");
                         });
