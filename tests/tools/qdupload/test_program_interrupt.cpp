// Ctrl-C, SIGTERM and SIGHUP during a qdupload run over both protocols,
// sent to the program's process group as a terminal, kill or a lost session
// send them, and a terminal that goes away, at a moment the server's log
// chooses: the server holds the page on its way (native: its third anchor;
// QDTP: its insertion) until the test lets it go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/qdtp/apiqdtp.h"
#include "support/peerprocess.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::occurrences;
using interrupttest::pagesMissingAnchors;
using interrupttest::readBack;
using interrupttest::statistic;
using interrupttest::stoppedStatus;
using interrupttest::StopSignals;
using interrupttest::StoredObject;
using interrupttest::Streams;
using interrupttest::Terminal;
using interrupttest::treeObjects;
using qduploadtest::kProgram;
using qduploadtest::QdUploadProgram;

struct Protocol {
    const char* name;
    bool qdtp;
};

void PrintTo(const Protocol& protocol, std::ostream* out) {
    *out << protocol.name;
}

const Protocol kProtocols[] = {{"native", false}, {"qdtp", true}};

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
        if (anchorsStored()) EXPECT_EQ(objects.at("big.html").anchors, kBigLinks);
        for (const char* later : {"index.html", "sub", "sub/c.html", "sub/d.txt"})
            EXPECT_FALSE(objects.at(later).found) << later;
        if (anchorsStored()) EXPECT_EQ(pagesMissingAnchors(objects), "");
    }

    // The requests of a run up to big.html with all its anchors, the last
    // one logged big.html's (read before the store is read back) (native: a.txt, the page and its
    // anchors; QDTP: the page's insertion, after which the server makes the anchors).
    void noRequestAfterThePage(const TestServer& server) const {
        const std::vector<std::string> all = server.events(qdtp() ? "request" : "insert", 0);
        ASSERT_FALSE(all.empty());
        if (qdtp())
            EXPECT_NE(all.back().find(TestServer::hex("Name=big.html")), std::string::npos)
                << all.back();
        else
            EXPECT_EQ(all.size(), 2u + kBigLinks);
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
        if (anchorsStored()) EXPECT_EQ(pagesMissingAnchors(objects), "");
    }
};

class InterruptOverBothProtocols : public HeldUpload, public testing::WithParamInterface<Protocol> {
  protected:
    bool qdtp() const override { return GetParam().qdtp; }
};

INSTANTIATE_TEST_SUITE_P(Protocols, InterruptOverBothProtocols, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

// Each stop signal (Ctrl-C, kill's SIGTERM, a lost session's SIGHUP), and a
// second one of another kind, over each protocol.
class StopSignalsOverBothProtocols
    : public HeldUpload,
      public testing::WithParamInterface<std::tuple<Protocol, StopSignals>> {
  protected:
    bool qdtp() const override { return std::get<0>(GetParam()).qdtp; }
    const StopSignals& signals() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(ProtocolsAndSignals, StopSignalsOverBothProtocols,
                         testing::Combine(testing::ValuesIn(kProtocols),
                                          testing::ValuesIn(interrupttest::stopSignalCases())),
                         [](const testing::TestParamInfo<std::tuple<Protocol, StopSignals>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    interrupttest::caseName(std::get<1>(info.param));
                         });

// The first signal comes while big.html is on its way: the page is
// finished with all its anchors, nothing after it is sent, and the run says
// so, prints its statistics and ends with 128 + the signal's number. A
// second run stores the rest.
TEST_P(StopSignalsOverBothProtocols, FirstSignalFinishesThePageAndStops) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), dir_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(signals().first)) << run.err();

    const std::string err = run.err(), out = run.out();
    EXPECT_EQ(occurrences(err, "qdupload: interrupted; the last object stored is big.html\n"), 1)
        << err;
    EXPECT_EQ(occurrences(err, "interrupted"), 1) << err;
    EXPECT_EQ(occurrences(err, "rror:"), 0) << err;
    // a.txt and big.html, the root's document and its first page.
    EXPECT_EQ(statistic(out, "inserted"), 2) << out;
    EXPECT_EQ(statistic(out, "errors"), 0) << out;
    EXPECT_EQ(occurrences(err, "- HTML document: "), 1) << err;

    noRequestAfterThePage(*server);
    storedUpToThePage(*server);
    secondRunCompletes(*server);
}

// A second signal, of another kind, while the server holds the page ends
// the run at once, with the idle limit far off: the page is named as left
// incomplete, with no error line for it, nothing more is sent, the
// statistics are printed and the run ends with 128 + the first signal's
// number. A second run with -replace stores the page whole.
TEST_P(StopSignalsOverBothProtocols, SecondSignalEndsAtOnceAndNamesThePageLeftIncomplete) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), dir_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(run.signal(signals().second));
    ASSERT_EQ(run.wait(), stoppedStatus(signals().first)) << run.err();
    const size_t sent = requests(*server);
    ASSERT_TRUE(server->release());

    const std::string err = run.err(), out = run.out();
    EXPECT_EQ(occurrences(err,
                          "qdupload: interrupted; big.html is left incomplete; "
                          "the last object stored is a.txt\n"),
              1)
        << err;
    EXPECT_EQ(occurrences(err, "rror:"), 0) << err;
    EXPECT_EQ(statistic(out, "inserted"), 1) << out;
    EXPECT_EQ(statistic(out, "errors"), 0) << out;
    // Nothing was sent after the held request: native, the document, the
    // held anchor and the two before it; QDTP, up to the held insertion.
    if (qdtp()) {
        const std::vector<std::string> all = server->events("request", 0);
        ASSERT_FALSE(all.empty());
        EXPECT_NE(all.back().find(TestServer::hex("Name=big.html")), std::string::npos);
    } else {
        EXPECT_EQ(sent, 2u + 3u);
    }

    std::vector<std::string> replace = argv(*server);
    replace.push_back("-replace");
    GroupRun again(replace, dir_);
    ASSERT_EQ(again.wait(), 0) << again.err();
    const std::map<std::string, StoredObject> objects = stored(*server);
    for (const auto& object : treeObjects()) EXPECT_TRUE(objects.at(object.name).found);
    if (anchorsStored()) EXPECT_EQ(pagesMissingAnchors(objects), "");
}

// The terminal the run is on goes away while the server holds the page:
// the kernel sends SIGHUP, and every later write to the terminal fails.
// The page is finished all the same, nothing after it is sent, and the run
// ends 129.
TEST_P(InterruptOverBothProtocols, AClosedTerminalFinishesThePageAndEnds129) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    GroupRun run(argv(*server), dir_, Streams::onTerminal(terminal));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    terminal.hangUp();
    ASSERT_TRUE(run.taken(SIGHUP));
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(SIGHUP));

    noRequestAfterThePage(*server);
    storedUpToThePage(*server);
    secondRunCompletes(*server);
}

// Started under nohup (SIGHUP ignored), the run outlives its terminal: the
// terminal goes away while the server holds the page, every later write to
// it fails, and the run stores the whole tree and ends 0.
TEST_P(InterruptOverBothProtocols, UnderNohupAClosedTerminalLeavesTheRunToItsEnd) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    GroupRun run(argv(*server), dir_, Streams::onTerminal(terminal, {SIGHUP}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    terminal.hangUp();
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), 0);
    treeStoredWhole(*server);
}

// Once Ctrl-C has asked for a stop, a server that answers nothing more
// ends the run after the idle limit, not never: the page is named as left
// incomplete, the run ends 130 without statistics (none were asked for),
// and a second run with -replace stores the page whole.
TEST_P(InterruptOverBothProtocols, ASilentServerAfterCtrlCEndsAtTheIdleLimit) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    GroupRun run(argv(*server, false), dir_);
    unsetenv("QD_IDLE_TIMEOUT");
    signalWhenHeld(run, *server, SIGINT);
    ASSERT_EQ(run.wait(), 130) << run.err();
    ASSERT_TRUE(server->release());

    const std::string err = run.err();
    EXPECT_EQ(occurrences(err,
                          "qdupload: interrupted; big.html is left incomplete; "
                          "the last object stored is a.txt\n"),
              1)
        << err;
    EXPECT_EQ(occurrences(err, "rror:"), 0) << err;
    EXPECT_EQ(run.out().find("Statistics:"), std::string::npos) << run.out();
    EXPECT_EQ(occurrences(err, "- HTML document: "), 1) << err;
    if (anchorsStored()) EXPECT_LT(stored(*server).at("big.html").anchors, kBigLinks);

    std::vector<std::string> replace = argv(*server);
    replace.push_back("-replace");
    GroupRun again(replace, dir_);
    ASSERT_EQ(again.wait(), 0) << again.err();
    const std::map<std::string, StoredObject> objects = stored(*server);
    for (const auto& object : treeObjects()) EXPECT_TRUE(objects.at(object.name).found);
    if (anchorsStored()) EXPECT_EQ(pagesMissingAnchors(objects), "");
}

class QdUploadQuestion : public QdUploadProgram {
  protected:
    void SetUp() override {
        QdUploadProgram::SetUp();
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(path("www"));
    }
    std::vector<std::string> argv(const TestServer& server) const {
        return {kProgram,   "-qdport", std::to_string(server.port()),
                "-basedir", "www",     "-statistics"};
    }
};

// A question waits on the terminal (the tree is stored already, so each
// object is asked about): the first Ctrl-C leaves it to be answered, and
// the object is finished as answered before the run stops; a second Ctrl-C
// ends the wait for the answer and the run at once.
TEST_F(QdUploadQuestion, CtrlCDuringAQuestionOnTheTerminal) {
    TestServer server({"native", "--shared-store", "--dcache"});
    ASSERT_TRUE(server.ok());
    {
        GroupRun first(argv(server), dir_);
        ASSERT_EQ(first.wait(), 0) << first.err();
    }
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    const char* const kQuestion = "document a.txt exists\r\nreplace document ?\n";
    const char* const kPrompt = "[[i]]gnore or [r]eplace ? ";
    {
        GroupRun answered(argv(server), dir_, terminal.path());
        ASSERT_TRUE(answered.waitForOutput(kPrompt)) << answered.out();
        ASSERT_TRUE(answered.interrupt());
        ASSERT_TRUE(terminal.type("r\n"));
        ASSERT_EQ(answered.wait(), 130) << answered.err();
        EXPECT_EQ(
            occurrences(answered.err(), "qdupload: interrupted; the last object stored is a.txt\n"),
            1)
            << answered.err();
        EXPECT_EQ(occurrences(answered.out(), kQuestion), 1) << answered.out();
        EXPECT_EQ(statistic(answered.out(), "replaced"), 1) << answered.out();
    }
    GroupRun cut(argv(server), dir_, terminal.path());
    ASSERT_TRUE(cut.waitForOutput(kPrompt)) << cut.out();
    ASSERT_TRUE(cut.interrupt());
    ASSERT_TRUE(cut.interrupt());
    ASSERT_EQ(cut.wait(), 130) << cut.err();
    EXPECT_EQ(occurrences(cut.err(), "qdupload: interrupted; no object was stored\n"), 1)
        << cut.err();
    EXPECT_EQ(occurrences(cut.out(), kQuestion), 1) << cut.out();
    EXPECT_EQ(statistic(cut.out(), "replaced"), 0) << cut.out();
    EXPECT_EQ(statistic(cut.out(), "errors"), 0) << cut.out();
}

}  // namespace
