// QD_DC_API_Server against the loopback test server's native module with
// one shared store that holds document classes: scripts in scripts/ run on
// a fresh server each and give "ok" or what went wrong; the server's log
// shows which requests the routing through the classes made.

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

// 0x500 the class collection: Titled (a Collection with the public member
// title) and Folder (a Titled with the public member size). 0x510 "home"
// holds the collection 0x520 "box" (a Folder), which holds the document
// 0x521; 0x530 "shelf" is an empty collection.
const char* const kStore = R"json({
  "records": {
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x501": ["Type=Document", "GOid=0x7f000001 0x00000501", "DocumentType=collection",
              "ContainerType=class", "Name=Titled", "QD_DC_ClassName=Titled",
              "QD_DC_SuperClass=Collection",
              "QD_DC_Member=(Type: string)(Name: title)(Access: public)"],
    "0x502": ["Type=Document", "GOid=0x7f000001 0x00000502", "DocumentType=collection",
              "ContainerType=class", "Name=Folder", "QD_DC_ClassName=Folder",
              "QD_DC_SuperClass=Titled",
              "QD_DC_Member=(Type: integer)(Name: size)(Access: public)"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"],
    "0x520": ["Type=Document", "GOid=0x7f000001 0x00000520", "DocumentType=collection",
              "Name=box", "QD_DC_InstanceOf=Folder", "DC_title=Letters", "DC_size=1"],
    "0x521": ["Type=Document", "GOid=0x7f000001 0x00000521", "DocumentType=text",
              "MimeType=text/plain", "Name=letter"],
    "0x530": ["Type=Document", "GOid=0x7f000001 0x00000530", "DocumentType=collection",
              "Name=shelf"]
  },
  "collections": {"0x500": ["0x501", "0x502"], "0x501": [], "0x502": [],
                  "0x510": ["0x520"], "0x520": ["0x521"], "0x530": []},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000501": "0x501",
             "0x7f000001 0x00000502": "0x502", "0x7f000001 0x00000510": "0x510",
             "0x7f000001 0x00000520": "0x520", "0x7f000001 0x00000521": "0x521",
             "0x7f000001 0x00000530": "0x530"}
})json";

std::string scriptText(const std::string& name) {
    std::ifstream in(QD_SOURCE_DIR "/tests/api/javascript/scripts/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DCServerTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        qdtest::ValueClassTest::SetUp();
        QDJS_Server::standAlone = true;
        char name[] = "/tmp/qdjs-dcserver-fixture-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        fixturePath_ = name;
        std::ofstream(fixturePath_) << kStore;
        server_ = std::make_unique<TestServer>(
            std::vector<std::string>{"native", "--shared-store", "--fixture", fixturePath_});
        ASSERT_TRUE(server_->ok());
        ASSERT_TRUE(run("var port = " + std::to_string(server_->port()) + ";"));
    }
    void TearDown() override {
        qdtest::ValueClassTest::TearDown();
        server_.reset();
        QDJS_Server::standAlone = false;
        std::remove(fixturePath_.c_str());
    }

    std::string runScript(const std::string& name) { return evalBytes(scriptText(name)); }

    std::string fixturePath_;
    std::unique_ptr<TestServer> server_;
};

// Every error of the script classes, and nothing sent for any of them: the
// server sees the three connections the script opens (greeting 25 and
// identification 24 each) and no other request.
TEST_F(DCServerTest, MalformedAndHostileCallsAreScriptErrors) {
    EXPECT_EQ(runScript("dcserver_errors.js"), "ok");
    std::vector<std::string> types;
    for (const std::string& line : server_->events("request", 0))
        types.push_back(TestServer::field(line, "type"));
    EXPECT_EQ(types, (std::vector<std::string>{"25", "24", "25", "24", "25", "24"}));
}

TEST_F(DCServerTest, OwnMethodsAndPointers) {
    EXPECT_EQ(runScript("dcserver_values.js"), "ok");
}

}  // namespace
