#ifndef QD_TESTS_TOOLS_QDWEBLOAD_WEBLOADSERVER_H
#define QD_TESTS_TOOLS_QDWEBLOAD_WEBLOADSERVER_H

// The native test server with its document cache for the inserter tests: a
// stub logged in as alice, a private folder for files and archives, and the
// uploads the cache received captured to files.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Dispatch/dispatcher.h"
#include "common/communication/nativetestenv.h"
#include "common/communication/odstub.h"
#include "common/doccache/common/dcconnfactory.h"
#include "support/peerprocess.h"

class WebloadServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        loop_ = new Dispatcher;
        Dispatcher::instance(loop_);
        char name[] = "/tmp/qdw-insert-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        ASSERT_EQ(mkdir(capture().c_str(), 0700), 0);
        ASSERT_EQ(mkdir(files().c_str(), 0700), 0);
    }
    void TearDown() override {
        stub_ = nullptr;
        server_.reset();
        EXPECT_EQ(DcConnectionFactory::instance()->pending(), 0);
        Dispatcher::instance(nullptr);
        delete loop_;
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    std::string capture() const { return root_ + "/capture"; }
    std::string files() const { return root_ + "/files"; }
    std::string root() const { return root_; }

    // Starts the server (native module, --dcache, captured uploads, the
    // extra options) and logs in.
    bool start(const std::vector<std::string>& extra = {}, bool dcache = true) {
        std::vector<std::string> options = {"native", "--user", "alice:wonder", "--upload-capture",
                                            capture()};
        if (dcache) options.push_back("--dcache");
        options.insert(options.end(), extra.begin(), extra.end());
        server_.reset(new TestServer(options));
        if (!server_->ok()) return false;
        stub_ = new OdStub("alice", "wonder", "127.0.0.1", server_->port(), true, false, false,
                           OdStub::CLIENT_VERSION, 0);
        return stub_->state() == 0;
    }

    // A fixture file for --fixture.
    std::string fixture(const std::string& json) const {
        const std::string path = root_ + "/fixture.json";
        std::ofstream(path) << json;
        return path;
    }

    void writeFile(const std::string& path, const std::string& content) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The document bytes the cache received for an object.
    std::string captured(uint32_t id) const {
        char name[16];
        std::snprintf(name, sizeof name, "%08x", id);
        return readFile(capture() + "/" + name);
    }

    std::vector<std::string> events(const std::string& event, size_t count = 1) const {
        return server_->events(event, count);
    }
    // Native requests of one message type seen so far (read after a
    // barrier: every request is answered before the stub goes on).
    size_t requests(int type) const {
        size_t n = 0;
        for (const std::string& line : server_->events("request", 0))
            if (TestServer::field(line, "type") == std::to_string(type)) ++n;
        return n;
    }

    NativeTestEnv env_;
    Dispatcher* loop_ = nullptr;
    std::unique_ptr<TestServer> server_;
    OdStubPtr stub_;
    std::string root_;
};

#endif
