// The qdjs program against the loopback test server: a script stores a
// document class whose methods are written in JavaScript, constructs an
// instance and calls each method (scripts/dc_javascript_methods.js).

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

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

class JavaScriptMethodsOnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        setenv("HOME", "/nonexistent", 1);
        ASSERT_FALSE(store_.path().empty());
        ASSERT_TRUE(server_.ok());
    }

    // qdjs on a script of scripts/ with the server's port, its standard
    // error joined to its output.
    std::vector<std::string> qdjs(const char* script) const {
        return {"/bin/sh",
                "-c",
                "exec \"$0\" \"$@\" 2>&1",
                QD_BINARY_DIR "/src/api/javascript/qdjs",
                std::string(QD_SOURCE_DIR "/tests/api/javascript/scripts/") + script,
                std::to_string(server_.port())};
    }

    // qdjs on the recursion script squeezed as named, after the shell
    // commands given and with the qdjs options given.
    std::vector<std::string> squeezed(const char* squeeze, const std::string& shell,
                                      const std::vector<std::string>& options) const {
        std::vector<std::string> command = qdjs("dc_javascript_recursion.js");
        command[2] = shell + command[2];
        command.insert(command.begin() + 4, options.begin(), options.end());
        command.push_back(squeeze);
        return command;
    }

    FixtureFile store_{kStore};
    TestServer server_{{"native", "--dcache", "--shared-store", "--user", "alice:secret",
                        "--fixture", store_.path()}};
};

TEST_F(JavaScriptMethodsOnServer, StoreConstructCallAndFail) {
    PeerProcess run(qdjs("dc_javascript_methods.js"));
    ASSERT_TRUE(run.running());
    const std::string output = run.readRest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(output, "ok\n");
}

// A stored method that calls itself: 200 levels work, the 201st is refused
// with a reason, and the script and its connection go on.
TEST_F(JavaScriptMethodsOnServer, RecursionStopsAtTheNestingLimitWithAReason) {
    PeerProcess run(qdjs("dc_javascript_recursion.js"));
    ASSERT_TRUE(run.running());
    const std::string output = run.readRest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(output, "ok\n");
}

// The same recursion in a script heap of 3 MiB, or on a stack of 1 MiB, too
// small for 200 nested methods: the deep call ends in an error result (the
// engine's, on the stack), and the script goes on.
TEST_F(JavaScriptMethodsOnServer, RecursionThatExhaustsTheHeapEndsInAnErrorResult) {
    PeerProcess run(squeezed("heap", "", {"-maxmemory", "3145728"}));
    ASSERT_TRUE(run.running());
    const std::string output = run.readRest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(output, "ok\n");
}

TEST_F(JavaScriptMethodsOnServer, RecursionThatExhaustsTheStackEndsInTheEnginesError) {
    PeerProcess run(squeezed("stack", "ulimit -s 1024 && ", {}));
    ASSERT_TRUE(run.running());
    const std::string output = run.readRest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(output, "ok\n");
}

// Ctrl-C while a stored method loops ends the method and the script that
// called it: the call does not return, and nothing of the script runs on.
TEST_F(JavaScriptMethodsOnServer, InterruptStopsALoopingMethodAndItsCaller) {
    PeerProcess run(qdjs("dc_javascript_spin.js"));
    ASSERT_TRUE(run.running());
    ASSERT_EQ(run.readLine(), "spinning");
    ASSERT_TRUE(run.sendSignal(SIGINT));
    const std::string rest = run.readRest();
    EXPECT_EQ(run.wait(), 130);
    EXPECT_EQ(rest.find("after the call"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("the call returned"), std::string::npos) << rest;
    EXPECT_NE(rest.find(". Fatal error: * interrupted\n"), std::string::npos) << rest;
}

}  // namespace
