// One script against the loopback test server, over the native protocol and
// over QDTP: identification, inserts, reading back, paging a find, removal,
// and the failures a script sees in `error` (a refused identification, a
// port where nothing listens).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::string scriptFile(const char* name) {
    std::ifstream in(std::string(QD_SOURCE_DIR "/tests/api/javascript/scripts/") + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script after the checks it uses.
std::string scriptText() {
    return scriptFile("script_checks.js") + scriptFile("server_roundtrip.js");
}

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

    std::string runScript(int port, const char* protocol, const char* root) {
        const std::string setup = "var port = " + std::to_string(port) + "; var protocol = '" +
                                  protocol + "'; var deadPort = " + std::to_string(deadPort()) +
                                  "; var root = '" + root + "';";
        EXPECT_TRUE(run(setup));
        return evalBytes(scriptText());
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

}  // namespace
