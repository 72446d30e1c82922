#ifndef QD_TESTS_TOOLS_QDUPLOAD_HELDUPLOAD_H
#define QD_TESTS_TOOLS_QDUPLOAD_HELDUPLOAD_H

// What the stop tests of qdupload share: the protocols, and a run of the
// tree against a server that holds the page on its way (native: its third
// anchor; QDTP: its insertion) until the test lets it go on.

#include <signal.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/qdtp/apiqdtp.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"

namespace heldupload {

using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::StoredObject;
using interrupttest::treeObjects;
using qduploadtest::kProgram;
using qduploadtest::QdUploadProgram;

struct Protocol {
    const char* name;
    bool qdtp;
};

inline void PrintTo(const Protocol& protocol, std::ostream* out) {
    *out << protocol.name;
}

constexpr Protocol kProtocols[] = {{"native", false}, {"qdtp", true}};

// A run of the tree against a server that holds the page on its way, over
// the protocol of the case.
class HeldUpload : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        unsetenv("QD_IDLE_TIMEOUT");
        interrupttest::writeTree(path("www"));
    }
    void TearDown() override {
        unsetenv("QD_IDLE_TIMEOUT");
        QdUploadProgram::TearDown();
    }

    virtual bool qdtp() const = 0;

    // The shared store, holding the thread that logs big.html's third
    // anchor (native) or its insertion (QDTP).
    std::unique_ptr<TestServer> heldServer() {
        std::vector<std::string> arguments = {qdtp() ? "qdtp" : "native", "--shared-store",
                                              "--hold"};
        arguments.push_back(qdtp() ? "request:1:" + TestServer::hex("Name=big.html")
                                   : "insert:3:\"parameters\": \"Doc=");
        // The anchors get their kind as a server gives it, which the read-back
        // asks for.
        if (!qdtp()) arguments.insert(arguments.end(), {"--dcache", "--anchor-records"});
        return std::unique_ptr<TestServer>(new TestServer(arguments));
    }
    std::vector<std::string> argv(const TestServer& server, bool statistics = true) const {
        std::vector<std::string> args = {kProgram, "-qdport", std::to_string(server.port()),
                                         "-basedir", "www"};
        if (qdtp()) args.push_back("-qdtp");
        if (statistics) args.push_back("-statistics");
        return args;
    }
    std::map<std::string, StoredObject> stored(const TestServer& server) const {
        std::unique_ptr<QD_API> api;
        if (qdtp())
            api.reset(new QD_API_QDTP("127.0.0.1", server.port()));
        else
            api.reset(new QD_API_ODCSP("127.0.0.1", server.port()));
        return readBack(*api);
    }
    // Over QDTP the server makes a page's anchors itself, which the test
    // server does not: there only the objects are read back.
    bool anchorsStored() const { return !qdtp(); }
    // The requests the server logged: native, the insertions; QDTP, all.
    size_t requests(const TestServer& server) const {
        return server.events(qdtp() ? "request" : "insert", 0).size();
    }

    // The run started and the page held: the signal goes to the program's
    // group.
    static void signalWhenHeld(GroupRun& run, const TestServer& server, int signal) {
        ASSERT_TRUE(run.started());
        ASSERT_EQ(server.events("held").size(), 1u);
        ASSERT_TRUE(run.signal(signal));
    }

    // The store after a run that a first stop ended while big.html was on
    // its way: the page whole, nothing after it.
    void storedUpToThePage(const TestServer& server) const {
        const std::map<std::string, StoredObject> objects = stored(server);
        EXPECT_TRUE(objects.at("a.txt").found);
        EXPECT_TRUE(objects.at("big.html").found);
        if (anchorsStored()) {
            EXPECT_EQ(objects.at("big.html").anchors, kBigLinks);
        }
        for (const char* later : {"index.html", "sub", "sub/c.html", "sub/d.txt"})
            EXPECT_FALSE(objects.at(later).found) << later;
        if (anchorsStored()) {
            EXPECT_EQ(pagesMissingAnchors(objects), "");
        }
    }

    // The requests of a run up to big.html with all its anchors, the last
    // one logged big.html's (read before the store is read back) (native: a.txt, the page and its
    // anchors; QDTP: the page's insertion, after which the server makes the anchors).
    void noRequestAfterThePage(const TestServer& server) const {
        lastRequestIsThePage(server, 2u + kBigLinks);
    }

    // A second run completes the tree: every object is there, every page
    // with all its anchors.
    void secondRunCompletes(const TestServer& server) {
        GroupRun again(argv(server), dir_);
        ASSERT_EQ(again.wait(), 0) << again.err();
        EXPECT_EQ(again.err().find("interrupted"), std::string::npos) << again.err();
        treeStoredWhole(server);
    }
    void treeStoredWhole(const TestServer& server) const {
        const std::map<std::string, StoredObject> objects = stored(server);
        for (const auto& object : treeObjects())
            EXPECT_TRUE(objects.at(object.name).found) << object.name;
        if (anchorsStored()) {
            EXPECT_EQ(pagesMissingAnchors(objects), "");
        }
    }

    // What a run says that one stop ended while big.html was on its way:
    // the page finished, with no error, and the statistics of a.txt and
    // the page.
    static void saysThePageWasFinished(const std::string& out, const std::string& err) {
        EXPECT_EQ(interrupttest::occurrences(
                      err, "qdupload: interrupted; the last object stored is big.html\n"),
                  1)
            << err;
        EXPECT_EQ(interrupttest::occurrences(err, "interrupted"), 1) << err;
        EXPECT_EQ(interrupttest::occurrences(err, "rror:"), 0) << err;
        EXPECT_EQ(interrupttest::statistic(out, "inserted"), 2) << out;
        EXPECT_EQ(interrupttest::statistic(out, "errors"), 0) << out;
    }
    // What a run says that a second stop ended while big.html was on its
    // way: the page named as left incomplete, with no error line for it,
    // and a.txt the one object inserted.
    static void saysThePageIsLeftIncomplete(const std::string& out, const std::string& err) {
        EXPECT_EQ(interrupttest::occurrences(err,
                                             "qdupload: interrupted; big.html is left incomplete; "
                                             "the last object stored is a.txt\n"),
                  1)
            << err;
        EXPECT_EQ(interrupttest::occurrences(err, "rror:"), 0) << err;
        EXPECT_EQ(interrupttest::statistic(out, "inserted"), 1) << out;
        EXPECT_EQ(interrupttest::statistic(out, "errors"), 0) << out;
    }
    // Nothing was sent after the held request (read before the server goes
    // on): native, the document, the held anchor and the two before it;
    // QDTP, up to the held insertion.
    void nothingSentAfterTheHeldRequest(const TestServer& server) const {
        lastRequestIsThePage(server, 2u + 3u);
    }
    // Over QDTP the last request logged is big.html's insertion; over the
    // native protocol `inserts` insertions were logged.
    void lastRequestIsThePage(const TestServer& server, size_t inserts) const {
        const std::vector<std::string> all = server.events(qdtp() ? "request" : "insert", 0);
        ASSERT_FALSE(all.empty());
        if (qdtp()) {
            EXPECT_NE(all.back().find(TestServer::hex("Name=big.html")), std::string::npos)
                << all.back();
        } else {
            EXPECT_EQ(all.size(), inserts);
        }
    }
    // The rerun the README gives, the same command with `option` (-exist
    // after a first stop, -replace after a second one), stores the whole
    // tree without an error.
    void rerunCompletes(const TestServer& server, const std::string& option) {
        std::vector<std::string> args = argv(server);
        args.push_back(option);
        GroupRun again(args, dir_);
        ASSERT_EQ(again.wait(), 0) << again.err();
        EXPECT_EQ(again.err().find("interrupted"), std::string::npos) << again.err();
        EXPECT_EQ(interrupttest::statistic(again.out(), "errors"), 0) << again.out();
        treeStoredWhole(server);
    }
};

}  // namespace heldupload

#endif
