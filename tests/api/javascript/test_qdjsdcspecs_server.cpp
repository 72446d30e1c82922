// The value classes of document classes on what the loopback test server
// stores: a class read through QD_DC_API_Server, its members and inherited
// methods, and parameter lists filled from an instance.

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

// 0x500 the class collection with Folder (a Collection with the public
// members title and size); 0x510 "home" holds the Folder 0x520 "box".
const char* const kStore = R"json({
  "records": {
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x502": ["Type=Document", "GOid=0x7f000001 0x00000502", "DocumentType=collection",
              "ContainerType=class", "Name=Folder", "QD_DC_ClassName=Folder",
              "QD_DC_SuperClass=Collection",
              "QD_DC_Member=(Type: string)(Name: title)(Access: public)",
              "QD_DC_Member=(Type: integer)(Name: size)(Access: public)"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"],
    "0x520": ["Type=Document", "GOid=0x7f000001 0x00000520", "DocumentType=collection",
              "Name=box", "QD_DC_InstanceOf=Folder", "DC_title=Letters", "DC_size=1"]
  },
  "collections": {"0x500": ["0x502"], "0x502": [], "0x510": ["0x520"], "0x520": []},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000502": "0x502",
             "0x7f000001 0x00000510": "0x510", "0x7f000001 0x00000520": "0x520"}
})json";

class DCSpecsServerTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        qdtest::ValueClassTest::SetUp();
        QDJS_Server::standAlone = true;
        char name[] = "/tmp/qdjs-dcspecs-fixture-XXXXXX";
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

    std::string runScript(const std::string& name) {
        std::ifstream in(QD_SOURCE_DIR "/tests/api/javascript/scripts/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return evalBytes(text.str());
    }

    std::string fixturePath_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(DCSpecsServerTest, StoredClassesAndDefaultsFilledFromAnInstance) {
    EXPECT_EQ(runScript("dcspecs_server.js"), "ok");
}

}  // namespace
