// The qdjs program against the loopback test server: a script stores a
// document class whose methods are written in JavaScript, constructs an
// instance and calls each method (scripts/dc_javascript_methods.js).

#include <gtest/gtest.h>

#include <string>

#include "api/cplusplus/odcsp/odcsp_fixture.h"
#include "support/peerprocess.h"

namespace {

// The class collection (mapped to a global id, as classes are found by it)
// and the collection the instance goes into.
const char* const kStore = R"json({
  "records": {
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"]
  },
  "collections": {"0x500": [], "0x510": []},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000510": "0x510"}
})json";

TEST(JavaScriptMethodsOnServer, StoreConstructCallAndFail) {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("HOME", "/nonexistent", 1);
    FixtureFile store(kStore);
    ASSERT_FALSE(store.path().empty());
    TestServer server({"native", "--dcache", "--shared-store", "--user", "alice:secret",
                       "--fixture", store.path()});
    ASSERT_TRUE(server.ok());

    PeerProcess qdjs({QD_BINARY_DIR "/src/api/javascript/qdjs",
                      QD_SOURCE_DIR "/tests/api/javascript/scripts/dc_javascript_methods.js",
                      std::to_string(server.port())});
    ASSERT_TRUE(qdjs.running());
    const std::string output = qdjs.readRest();
    EXPECT_EQ(qdjs.wait(), 0);
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
