#ifndef QD_TESTS_API_JAVASCRIPT_STORESERVER_FIXTURE_H
#define QD_TESTS_API_JAVASCRIPT_STORESERVER_FIXTURE_H

// The script classes every global gets, next to the loopback test server's
// native module over one shared store filled from a JSON fixture text (the
// format of tests/server's --fixture). Scripts from scripts/ run on the
// global, which defines `port`; a script's value is what the test compares.
//
//   class MyTest : public qdtest::StoreServerTest {
//     protected:
//       void SetUp() override { startStoreServer(kStore); }
//   };

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/javascript/qdjsserver.h"
#include "support/peerprocess.h"
#include "valueclass_fixture.h"

namespace qdtest {

class StoreServerTest : public ValueClassTest {
  protected:
    // Starts the engine and the server over the store, with the server's
    // further options; native connections are made without the anonymous
    // identification.
    void startStoreServer(const char* storeJson, const std::vector<std::string>& options = {}) {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        ValueClassTest::SetUp();
        QDJS_Server::standAlone = true;
        char name[] = "/tmp/qdjs-store-fixture-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        fixturePath_ = name;
        std::ofstream(fixturePath_) << storeJson;
        std::vector<std::string> arguments = {"native", "--shared-store", "--fixture",
                                              fixturePath_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server_ = std::make_unique<TestServer>(arguments);
        ASSERT_TRUE(server_->ok());
        ASSERT_TRUE(run("var port = " + std::to_string(server_->port()) + ";"));
    }

    void TearDown() override {
        ValueClassTest::TearDown();
        server_.reset();
        QDJS_Server::standAlone = false;
        if (!fixturePath_.empty()) std::remove(fixturePath_.c_str());
    }

    static std::string scriptText(const std::string& name) {
        std::ifstream in(QD_SOURCE_DIR "/tests/api/javascript/scripts/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The value of the script, as a string.
    std::string runScript(const std::string& name) { return evalBytes(scriptText(name)); }

    std::string fixturePath_;
    std::unique_ptr<TestServer> server_;
};

}  // namespace qdtest

#endif
