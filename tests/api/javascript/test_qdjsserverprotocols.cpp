// One script against the loopback test server, over the native protocol and
// over QDTP: identification, inserts, reading back, paging a find, removal,
// and the failures a script sees in `error` (a refused identification, a
// port where nothing listens).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjsserver.h"
#include "support/peerprocess.h"
#include "valueclass_fixture.h"

namespace {

// A loopback port where nothing listens (bound, then closed).
int deadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script of the scripts folder, after the helpers they share.
std::string scriptText(const char* name) {
    const std::string folder = QD_SOURCE_DIR "/tests/api/javascript/scripts/";
    return fileText(folder + "server_helpers.js") + fileText(folder + name);
}

// A page of an HTML manual that every Debian system with libffi-dev has.
const char kManualPage[] = "/usr/share/doc/libffi-dev/html/Introduction.html";

class ServerProtocolTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        qdtest::ValueClassTest::SetUp();
        QDJS_Server::standAlone = true;
        QDJS_Server::protocolSelectable = true;
    }
    void TearDown() override {
        qdtest::ValueClassTest::TearDown();
        QDJS_Server::standAlone = false;
        QDJS_Server::protocolSelectable = false;
        if (!fixturePath_.empty()) std::remove(fixturePath_.c_str());
    }

    // A fixture file for the native server: one empty collection.
    std::string nativeFixture() {
        char name[] = "/tmp/qdjs-server-fixture-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return "";
        close(fd);
        fixturePath_ = name;
        std::ofstream(fixturePath_)
            << R"({"records": {"0x810": ["Type=Document", "DocumentType=collection",)"
            << R"( "Name=folder", "Title=en:Folder"]}, "collections": {"0x810": []}})";
        return fixturePath_;
    }

    std::string runScript(int port, const char* protocol, const char* root,
                          const char* script = "server_roundtrip.js") {
        const std::string setup = "var port = " + std::to_string(port) + "; var protocol = '" +
                                  protocol + "'; var deadPort = " + std::to_string(deadPort()) +
                                  "; var root = '" + root + "';";
        EXPECT_TRUE(run(setup));
        // What the script throws comes back as its value, with the line.
        JS::RootedString source(cx, jse::newString(cx, scriptText(script)));
        JS::RootedValue value(cx, JS::StringValue(source));
        EXPECT_TRUE(JS_SetProperty(cx, *global, "scriptSource", value));
        return evalBytes(
            "(function () { try { return (0, eval)(scriptSource); } catch (e) {"
            " return 'threw: ' + e.message + ' at line ' + e.lineNumber; } })()");
    }

    // The methods script, with the manual page's bytes as `manual`.
    std::string runMethods(int port, const char* protocol, const char* root) {
        const std::string page = fileText(kManualPage);
        EXPECT_FALSE(page.empty()) << kManualPage;
        JS::RootedString text(cx, jse::newString(cx, page));
        EXPECT_NE(text, nullptr);
        JS::RootedValue value(cx, JS::StringValue(text));
        EXPECT_TRUE(JS_SetProperty(cx, *global, "manual", value));
        return runScript(port, protocol, root, "server_methods.js");
    }

    std::string fixturePath_;
};

TEST_F(ServerProtocolTest, NativeProtocol) {
    TestServer server(
        {"native", "--dcache", "--user", "alice:secret", "--fixture", nativeFixture()});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(runScript(server.port(), "ODCSP", "folder"), "ok");
    // The refused identification and the accepted one both reached the server.
    std::vector<std::string> verdicts;
    for (const std::string& line : server.events("identify", 2))
        if (TestServer::field(line, "user") == "alice")
            verdicts.push_back(TestServer::field(line, "accepted"));
    EXPECT_EQ(verdicts, (std::vector<std::string>{"false", "true"}));
}

TEST_F(ServerProtocolTest, Qdtp) {
    TestServer server({"qdtp", "--store", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(runScript(server.port(), "QDTP", "0x00000001"), "ok");
}

TEST_F(ServerProtocolTest, NativeMethods) {
    TestServer server(
        {"native", "--dcache", "--shared-store", "--anchor-records", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(runMethods(server.port(), "ODCSP", "/"), "ok");
}

// The connections (by number, in accept order) the server logged as closed.
std::vector<std::string> closedConnections(const TestServer& server, size_t count) {
    std::vector<std::string> closed;
    for (const std::string& line : server.events("closed", count))
        closed.push_back(TestServer::field(line, "conn"));
    return closed;
}

// The directory script over connection 1; the QD_DAP `lone` holds connection
// 2, whose server object the script dropped, and connection 3 belongs to a
// server object nothing references.
TEST_F(ServerProtocolTest, DirectoryModule) {
    TestServer server({"native", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(runScript(server.port(), "ODCSP", "/", "dap_directory.js"), "ok");
    ASSERT_TRUE(run("new QD_API_Server({host: '127.0.0.1', port: port}); 0"));

    // Collected: the lone server object closes its connection, while the
    // one the directory object shares stays open and works.
    jse::collectGarbage(cx);
    EXPECT_EQ(closedConnections(server, 1), (std::vector<std::string>{"3"}));
    EXPECT_EQ(
        evalBytes("var r = lone.getUser({uid: 'carol'}); r.error.error() + ' ' + r.user.Name"),
        "false Carol");
    std::vector<std::string> directoryConnections;
    for (const std::string& line : server.events("qddap", 1))
        directoryConnections.push_back(TestServer::field(line, "conn"));
    EXPECT_EQ(directoryConnections.back(), "2");
    EXPECT_EQ(closedConnections(server, 1), (std::vector<std::string>{"3"}));

    // With the directory object gone too, its connection closes.
    ASSERT_TRUE(run("lone = null; r = null; 0"));
    jse::collectGarbage(cx);
    EXPECT_EQ(closedConnections(server, 2), (std::vector<std::string>{"3", "2"}));
}

TEST_F(ServerProtocolTest, QdtpMethods) {
    TestServer server({"qdtp", "--store", "--user", "alice:secret"});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(runMethods(server.port(), "QDTP", "0x00000001"), "ok");
}

// A port whose connect nothing answers (a firewall that drops its packets)
// is given up after the opening's limit, QD_IDLE_TIMEOUT set shorter here,
// not after the system's two minutes: the script gets the codes of a server
// it cannot reach, as for a port where nothing listens. The native reason's
// quote says which of the two it met; QDTP's connect reason names the host
// and port in its fields and quotes nothing.
TEST_F(ServerProtocolTest, AConnectNothingAnswersEndsAfterTheLimit) {
    FullListenQueue unanswered;
    ASSERT_GT(unanswered.port(), 0);
    setenv("QD_IDLE_TIMEOUT", "2", 1);
    // The native reason's quote is the line qdupload prints for the same peer.
    const struct {
        const char* protocol;
        const char* codes;
        const char* peer;
    } cases[] = {
        {"ODCSP", "1:7", "127.0.0.1 port "},
        {"QDTP", "10003:11", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const int refused = deadPort();
        for (const int port : {unanswered.port(), refused}) {
            const std::string at = (c.peer ? c.peer : "") + std::to_string(port);
            const std::string quote =
                c.peer == nullptr ? ""
                : port == refused
                    ? "the connection to " + at + " was refused: nothing listens there"
                    : "nothing answered the connection to " + at +
                          " within 2 s: a firewall may drop its packets";
            const std::string script =
                std::string("var r = new QD_API_Server({host: '127.0.0.1', port: ") +
                std::to_string(port) + ", protocol: '" + c.protocol +
                "'}).object({objectidentifier: '/'}).error;"
                " var codes = [];"
                " for (var i = 0; i < r.length; ++i) codes.push(r[i].source + ':' + r[i].code);"
                " codes.join(', ') + ' ' + r[r.length - 1].quote";
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(evalBytes(script.c_str()), c.codes + (" " + quote));
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (port == unanswered.port()) {
                EXPECT_GE(waited, 2.0);
                EXPECT_LT(waited, 20.0);  // not the opening's default limit
            }
        }
    }
    unsetenv("QD_IDLE_TIMEOUT");
}

}  // namespace
