// QD_DC_API_Server against the loopback test server's native module with
// one shared store that holds document classes: scripts in scripts/ run on
// a fresh server each and give "ok" or what went wrong; the server's log
// shows which requests the routing through the classes made.

#include <unistd.h>

#include <algorithm>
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
// 0x521 "letter", and the collection 0x540 "crate" with the document 0x541
// "note"; 0x530 "shelf" is an empty collection.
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
              "Name=shelf"],
    "0x540": ["Type=Document", "GOid=0x7f000001 0x00000540", "DocumentType=collection",
              "Name=crate"],
    "0x541": ["Type=Document", "GOid=0x7f000001 0x00000541", "DocumentType=text",
              "MimeType=text/plain", "Name=note"]
  },
  "collections": {"0x500": ["0x501", "0x502"], "0x501": [], "0x502": [],
                  "0x510": ["0x520", "0x540"], "0x520": ["0x521"], "0x530": [],
                  "0x540": ["0x541"]},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000501": "0x501",
             "0x7f000001 0x00000502": "0x502", "0x7f000001 0x00000510": "0x510",
             "0x7f000001 0x00000520": "0x520", "0x7f000001 0x00000521": "0x521",
             "0x7f000001 0x00000530": "0x530", "0x7f000001 0x00000540": "0x540",
             "0x7f000001 0x00000541": "0x541"}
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

    // One step of a script: its value, and the types of the requests the
    // server received meanwhile ("81"), with the object for those that name
    // one first ("47:0x521").
    std::string step(const std::string& expression, std::vector<std::string>& requests) {
        const size_t before = server_->events("request", 0).size();
        const std::string value = evalBytes(expression);
        requests.clear();
        const std::vector<std::string> all = server_->events("request", 0);
        for (size_t i = before; i < all.size(); ++i) {
            const std::string type = TestServer::field(all[i], "type");
            // Greeting, identification and farewell belong to connections
            // the collector may close at any time.
            if (type != "24" && type != "25" && type != "26") requests.push_back(request(all[i]));
        }
        return value;
    }

    static std::string request(const std::string& line) {
        const std::string type = TestServer::field(line, "type");
        if (type != "47" && type != "48" && type != "37") return type;
        // The object id, the first argument, is little-endian.
        const std::string hex = TestServer::field(line, "arguments");
        unsigned long id = 0;
        for (int byte = 3; byte >= 0; --byte)
            id = id * 256 + std::stoul(hex.substr(static_cast<size_t>(byte) * 2, 2), nullptr, 16);
        char text[32];
        std::snprintf(text, sizeof text, "%s:0x%lx", type.c_str(), id);
        return text;
    }

    // The requests of one type among those of a step.
    static std::vector<std::string> only(const std::vector<std::string>& requests,
                                         const std::string& type) {
        std::vector<std::string> out;
        for (const std::string& r : requests)
            if (r.compare(0, type.size() + 1, type + ":") == 0 || r == type) out.push_back(r);
        return out;
    }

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

// Each forwarded operation reaches the server once, after the layer has
// read the instance and its class; raw, the same call sends exactly what a
// plain QD_API_Server sends.
TEST_F(DCServerTest, ForwardersSendTheOperationOnceAndRawSwitchesRoutingOff) {
    ASSERT_EQ(runScript("dcserver_routing.js"), "ok");
    // The layer reads the classes on first use: after that, a routed call
    // reads only its instance besides the operation.
    std::vector<std::string> first;
    EXPECT_EQ(step("navigate(s, false, 'children', 'shelf')", first), "");
    EXPECT_EQ(step("navigate(s, false, 'children', 'box')", first), "letter");
    const struct {
        const char* operation;
        const char* object;
        const char* names;
    } cases[] = {{"children", "box", "letter"},
                 {"children", "crate", "note"},
                 {"children", "home", "box,crate"}};
    for (const auto& c : cases) {
        const std::string args = std::string("'") + c.operation + "', '" + c.object + "')";
        std::vector<std::string> plain;
        std::vector<std::string> raw;
        std::vector<std::string> routed;
        EXPECT_EQ(step("navigate(p, false, " + args, plain), c.names);
        EXPECT_EQ(step("navigate(s, true, " + args, raw), c.names);
        EXPECT_EQ(step("navigate(s, false, " + args, routed), c.names);
        EXPECT_EQ(raw, plain) << args;

        ASSERT_GT(routed.size(), plain.size()) << args;
        // The routed call ends with the plain call's requests, sent once.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), routed.end() - plain.size())) << args;
        // Before it, the layer only reads the instance (map its id, fetch it).
        EXPECT_EQ(std::vector<std::string>(routed.begin(), routed.end() - plain.size()),
                  (std::vector<std::string>{"43", "79"}))
            << args;
    }
}

}  // namespace
