#ifndef QD_TESTS_TOOLS_QDWEBLOAD_HELDWEBLOAD_H
#define QD_TESTS_TOOLS_QDWEBLOAD_HELDWEBLOAD_H

// What the stop tests of qdwebload share: the sources (the disk, a tar
// archive), and a run of the tree against a server that holds the third
// anchor of the first page until the test lets it go on.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/interruptedrun.h"

namespace heldwebload {

using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::StoredObject;
using interrupttest::treeObjects;

using webloadenv::kProgram;
using webloadenv::kSources;
using webloadenv::Source;

// A run of the tree, from the source of the case, against a server that
// holds the third anchor of the first page until the test lets it go on.
class HeldWebload : public testing::Test {
  protected:
    virtual bool fromTar() const = 0;

    void SetUp() override {
        root_ = webloadenv::freshHome("qdw-interrupt-");
        ASSERT_FALSE(root_.empty());
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(root_ + "/www");
        if (fromTar()) {
            ASSERT_EQ(std::system(("cd '" + root_ + "/www' && tar -cf ../www.tar .").c_str()), 0);
        }
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // The shared store, its anchors completed as a server does, holding
    // the thread that logs the third anchor: one of big.html's.
    static std::unique_ptr<TestServer> heldServer() {
        return std::unique_ptr<TestServer>(
            new TestServer({"native", "--shared-store", "--dcache", "--anchor-records", "--user",
                            "alice:wonder", "--hold", "insert:3:\"parameters\": \"Doc="}));
    }
    std::vector<std::string> argv(const TestServer& server, bool statistics = true) const {
        std::vector<std::string> args = {
            kProgram,    "-qdhost",     "127.0.0.1", "-qdport", std::to_string(server.port()),
            "-identify", "alice wonder"};
        if (fromTar())
            args.insert(args.end(), {"-tarfile", "www.tar"});
        else
            args.insert(args.end(), {"-basedir", "www"});
        if (statistics) args.push_back("-statistics");
        return args;
    }
    static std::map<std::string, StoredObject> stored(const TestServer& server) {
        QD_API_ODCSP api("127.0.0.1", server.port());
        QD_API_identify_In in;
        in.userName = "alice";
        in.password = "wonder";
        EXPECT_FALSE(api.identify(in).error.error());
        return readBack(api);
    }
    static void signalWhenHeld(GroupRun& run, const TestServer& server, int signal) {
        ASSERT_TRUE(run.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        ASSERT_TRUE(run.signal(signal));
    }
    // The store after a run that a first stop ended while big.html was on
    // its way: the page whole, nothing after it, and nothing sent after the
    // page's last anchor.
    static void storedUpToThePage(const TestServer& server) {
        EXPECT_EQ(server.events("insert", 0).size(), 1u + kBigLinks);
        const std::map<std::string, StoredObject> objects = stored(server);
        EXPECT_EQ(objects.at("big.html").anchors, kBigLinks);
        for (const char* later : {"a.txt", "index.html", "sub", "sub/c.html", "sub/d.txt"})
            EXPECT_FALSE(objects.at(later).found) << later;
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }
    // A run that ends 0 stores the whole tree, every page with all its
    // anchors.
    void runCompletes(const TestServer& server, std::vector<std::string> args) {
        GroupRun again(args, root_);
        ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
        EXPECT_EQ((again.out() + again.err()).find("interrupted"), std::string::npos);
        treeStoredWhole(server);
    }
    static void treeStoredWhole(const TestServer& server) {
        const std::map<std::string, StoredObject> objects = stored(server);
        for (const auto& object : treeObjects())
            EXPECT_TRUE(objects.at(object.name).found) << object.name;
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }

    // What a run says that one stop ended while big.html was on its way:
    // the page finished, with no error, and the page the one object
    // inserted (the root's pages come first).
    static void saysThePageWasFinished(const std::string& out, const std::string& err) {
        EXPECT_EQ(interrupttest::occurrences(
                      err, "qdwebload: interrupted; the last object stored is big.html\n"),
                  1)
            << err;
        EXPECT_EQ(interrupttest::occurrences(out + err, "interrupted"), 1) << out << err;
        EXPECT_EQ(interrupttest::occurrences(out + err, "rror:"), 0) << out << err;
        EXPECT_EQ(interrupttest::statistic(out, "inserted"), 1) << out;
        EXPECT_EQ(interrupttest::statistic(out, "errors"), 0) << out;
    }
    // What a run says that a second stop ended while big.html was on its
    // way: the page named as left incomplete, with no error line for it.
    static void saysThePageIsLeftIncomplete(const std::string& out, const std::string& err) {
        EXPECT_EQ(interrupttest::occurrences(err,
                                             "qdwebload: interrupted; big.html is left "
                                             "incomplete; no object was stored\n"),
                  1)
            << err;
        EXPECT_EQ(interrupttest::occurrences(out + err, "rror:"), 0) << out << err;
        EXPECT_EQ(interrupttest::statistic(out, "inserted"), 0) << out;
        EXPECT_EQ(interrupttest::statistic(out, "errors"), 0) << out;
    }
    // Nothing was sent after the held anchor (read before the server goes
    // on): the page and its first three anchors.
    static void nothingSentAfterTheHeldRequest(const TestServer& server) {
        EXPECT_EQ(server.events("insert", 0).size(), 1u + 3u);
    }
    // The rerun the README gives, the same command with `option` (-exist
    // after a first stop, -replace after a second one), stores the whole
    // tree without an error.
    void rerunCompletes(const TestServer& server, const std::string& option) {
        std::vector<std::string> args = argv(server);
        args.push_back(option);
        GroupRun again(args, root_);
        ASSERT_EQ(again.wait(), 0) << again.out() << again.err();
        EXPECT_EQ((again.out() + again.err()).find("interrupted"), std::string::npos);
        EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << again.out();
        treeStoredWhole(server);
    }

    std::string root_;
};

}  // namespace heldwebload

#endif
