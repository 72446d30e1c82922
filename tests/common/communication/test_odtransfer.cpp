// Document-transfer requests of the native stub: their bodies at the
// version boundaries, the reference text, and requests refused by version.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/communication/nativetestenv.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "support/peerprocess.h"

namespace {

std::string hexWord(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", word & 0xFF, (word >> 8) & 0xFF,
                  (word >> 16) & 0xFF, word >> 24);
    return text;
}

std::string hexBytes(const std::string& bytes) {
    std::string out;
    char text[3];
    for (unsigned char c : bytes) {
        std::snprintf(text, sizeof text, "%02x", c);
        out += text;
    }
    return out;
}

std::string lastRequestOfType(const TestServer& server, int type) {
    std::string found;
    for (int attempt = 0; attempt < 100 && found.empty(); ++attempt) {
        for (const std::string& line : server.events("request", 1))
            if (TestServer::field(line, "type") == std::to_string(type)) found = line;
        if (found.empty()) usleep(20000);
    }
    return found;
}

class OdTransferTest : public ::testing::Test {
  protected:
    NativeTestEnv env_;
};

TEST_F(OdTransferTest, ReferenceTextHasTheTenCharacterForm) {
    EXPECT_STREQ(OdStub::referenceText(1).c_str(), "Refno=0x00000001");
    EXPECT_STREQ(OdStub::referenceText(0).c_str(), "Refno=0x00000000");
    EXPECT_STREQ(OdStub::referenceText(0xabcdef12).c_str(), "Refno=0xabcdef12");
    EXPECT_STREQ(OdStub::referenceText(-1).c_str(), "");
}

TEST_F(OdTransferTest, PipeAndPutDocumentBodiesAcrossVersions) {
    const std::vector<int> versions = {719, 720, 750, 751};
    std::string list;
    for (int v : versions) list += (list.empty() ? "" : ",") + std::to_string(v);
    TestServer server({"native", "--user", "alice:wonder", "--version", list});
    ASSERT_TRUE(server.ok());
    const std::string host = "127.0.0.1";
    const std::string reference = "Refno=0x00000001";
    for (int v : versions) {
        SCOPED_TRACE(v);
        OdStubPtr stub(new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false,
                                  OdStub::CLIENT_VERSION, 0));
        ASSERT_EQ(stub->version(), v);
        // A collection has no text to send: the reply still arrives.
        EXPECT_FALSE(stub->pipeDocument(host.c_str(), 4242, ObjectID(0x100), 1));
        EXPECT_EQ(stub->state(), OD_OBJECT_NOT_FOUND);
        std::string body = hexWord(0x100) + hexWord(4242);
        if (v < 720) {
            body += hexBytes(host) + "00" + hexBytes(reference) + "00";
        } else {
            body += hexWord(uint32_t(host.size())) + hexBytes(host) + hexWord(0) + hexWord(0) +
                    hexWord(0xFFFFFFFFu) + hexWord(uint32_t(reference.size())) +
                    hexBytes(reference);
            if (v >= 751) body += hexWord(0);
        }
        EXPECT_EQ(TestServer::field(lastRequestOfType(server, OD_PIPEDOCUMENT), "arguments"), body);

        EXPECT_FALSE(stub->putDocument(host.c_str(), 4242, ObjectID(0x200), ""));
        std::string put = hexWord(0x200) + hexWord(4242) + hexBytes(host) + "00" + "00";
        if (v >= 751) put += hexWord(0);
        EXPECT_EQ(TestServer::field(lastRequestOfType(server, OD_PUTDOCUMENT), "arguments"), put);
    }
}

TEST_F(OdTransferTest, RequestsBelowTheirVersionAreNotSent) {
    TestServer server({"native", "--user", "alice:wonder", "--version", "710"});
    ASSERT_TRUE(server.ok());
    OdStubPtr stub(new OdStub("alice", "wonder", "127.0.0.1", server.port(), true, false, false,
                              OdStub::CLIENT_VERSION, 0));
    ASSERT_EQ(stub->version(), 710);
    RString text;
    EXPECT_FALSE(stub->getCGI("q", "", text));
    EXPECT_EQ(stub->state(), OD_WRONG_VERSION);
    EXPECT_FALSE(stub->getRemote("q", "data", text));
    EXPECT_EQ(stub->state(), OD_WRONG_VERSION);
    // A request that is sent serves as the barrier: nothing came before it.
    EXPECT_FALSE(stub->putDocument("127.0.0.1", 1, ObjectID(0x300), ""));
    ASSERT_FALSE(lastRequestOfType(server, OD_PUTDOCUMENT).empty());
    for (const std::string& line : server.events("request", 0)) {
        const std::string type = TestServer::field(line, "type");
        EXPECT_NE(type, std::to_string(OD_GETCGI));
        EXPECT_NE(type, std::to_string(OD_GETREMOTE));
    }
}

}  // namespace
