// Ctrl-C, SIGTERM and SIGHUP during a qdwebload run, from the disk and from
// a tar archive, sent to the program's process group as a terminal, kill or
// a lost session send them, and a terminal that goes away, at a moment the
// server's log chooses: the server holds the third anchor of the first page
// until the test lets it go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"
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

const char kProgram[] = QD_BINARY_DIR "/src/tools/qdwebload/qdwebload";

struct Source {
    const char* name;
    bool tar;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

const Source kSources[] = {{"disk", false}, {"tar", true}};

// A run of the tree, from the source of the case, against a server that
// holds the third anchor of the first page until the test lets it go on.
class HeldWebload : public testing::Test {
  protected:
    virtual bool fromTar() const = 0;

    void SetUp() override {
        char name[] = "/tmp/qdw-interrupt-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        setenv("HOME", root_.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        for (const char* variable : {"QDUSER", "QDHOST", "QDPORT", "QDLANGUAGE", "QDPARENT",
                                     "QDVERBOSE", "QD_IDLE_TIMEOUT", "ODCOMPRESS", "ODDISTRIBUTED"})
            unsetenv(variable);
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        interrupttest::writeTree(root_ + "/www");
        if (fromTar())
            ASSERT_EQ(std::system(("cd '" + root_ + "/www' && tar -cf ../www.tar .").c_str()), 0);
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

    std::string root_;
};

class QdwebloadInterrupt : public HeldWebload, public testing::WithParamInterface<Source> {
  protected:
    bool fromTar() const override { return GetParam().tar; }
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadInterrupt, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// Each stop signal (Ctrl-C, kill's SIGTERM, a lost session's SIGHUP), and a
// second one of another kind, from each source.
class QdwebloadStopSignals : public HeldWebload,
                             public testing::WithParamInterface<std::tuple<Source, StopSignals>> {
  protected:
    bool fromTar() const override { return std::get<0>(GetParam()).tar; }
    const StopSignals& signals() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(SourcesAndSignals, QdwebloadStopSignals,
                         testing::Combine(testing::ValuesIn(kSources),
                                          testing::ValuesIn(interrupttest::stopSignalCases())),
                         [](const testing::TestParamInfo<std::tuple<Source, StopSignals>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    interrupttest::caseName(std::get<1>(info.param));
                         });

// The first signal comes while big.html is on its way: the page is
// finished with all its anchors, nothing after it is sent, and the run says
// so, prints its statistics and ends with 128 + the signal's number. A
// second run stores the rest.
TEST_P(QdwebloadStopSignals, FirstSignalFinishesThePageAndStops) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), root_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(signals().first)) << run.out() << run.err();

    const std::string out = run.out(), err = run.err();
    EXPECT_EQ(occurrences(err, "qdwebload: interrupted; the last object stored is big.html\n"), 1)
        << err;
    EXPECT_EQ(occurrences(out + err, "interrupted"), 1) << out << err;
    EXPECT_EQ(occurrences(out + err, "rror:"), 0) << out << err;
    // The root's pages come first, big.html first of them.
    EXPECT_EQ(statistic(out, "inserted"), 1) << out;
    EXPECT_EQ(statistic(out, "errors"), 0) << out;
    EXPECT_EQ(occurrences(out, "- HTML document: "), 1) << out;

    storedUpToThePage(*server);
    runCompletes(*server, argv(*server));
}

// A second signal, of another kind, while the server holds the page ends
// the run at once, with the idle limit far off: the page is named as left
// incomplete, with no error line for it, nothing more is sent, the
// statistics are printed and the run ends with 128 + the first signal's
// number. A second run with -replace stores the page whole.
TEST_P(QdwebloadStopSignals, SecondSignalEndsAtOnceAndNamesThePageLeftIncomplete) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), root_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(run.signal(signals().second));
    ASSERT_EQ(run.wait(), stoppedStatus(signals().first)) << run.out() << run.err();
    // The page and its first three anchors, the last of them held.
    EXPECT_EQ(server->events("insert", 0).size(), 1u + 3u);
    ASSERT_TRUE(server->release());

    const std::string out = run.out(), err = run.err();
    EXPECT_EQ(
        occurrences(err,
                    "qdwebload: interrupted; big.html is left incomplete; no object was stored\n"),
        1)
        << err;
    EXPECT_EQ(occurrences(out + err, "rror:"), 0) << out << err;
    EXPECT_EQ(statistic(out, "inserted"), 0) << out;
    EXPECT_EQ(statistic(out, "errors"), 0) << out;

    std::vector<std::string> replace = argv(*server);
    replace.push_back("-replace");
    runCompletes(*server, replace);
}

// The terminal the run is on goes away while the server holds the page:
// the kernel sends SIGHUP, and every later write to the terminal fails.
// The page is finished all the same, nothing after it is sent, and the run
// ends 129.
TEST_P(QdwebloadInterrupt, AClosedTerminalFinishesThePageAndEnds129) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    GroupRun run(argv(*server), root_, Streams::onTerminal(terminal));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    terminal.hangUp();
    ASSERT_TRUE(run.taken(SIGHUP));
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(SIGHUP));

    storedUpToThePage(*server);
    runCompletes(*server, argv(*server));
}

// Started under nohup (SIGHUP ignored), the run outlives its terminal: the
// terminal goes away while the server holds the page, every later write to
// it fails, and the run stores the whole tree and ends 0.
TEST_P(QdwebloadInterrupt, UnderNohupAClosedTerminalLeavesTheRunToItsEnd) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    GroupRun run(argv(*server), root_, Streams::onTerminal(terminal, {SIGHUP}));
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
TEST_P(QdwebloadInterrupt, ASilentServerAfterCtrlCEndsAtTheIdleLimit) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    setenv("QD_IDLE_TIMEOUT", "1", 1);
    GroupRun run(argv(*server, false), root_);
    unsetenv("QD_IDLE_TIMEOUT");
    signalWhenHeld(run, *server, SIGINT);
    ASSERT_EQ(run.wait(), 130) << run.out() << run.err();
    ASSERT_TRUE(server->release());

    const std::string out = run.out(), err = run.err();
    EXPECT_EQ(
        occurrences(err,
                    "qdwebload: interrupted; big.html is left incomplete; no object was stored\n"),
        1)
        << err;
    EXPECT_EQ(occurrences(out + err, "rror:"), 0) << out << err;
    EXPECT_EQ(out.find("Statistics:"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "- HTML document: "), 1) << out;
    EXPECT_LT(stored(*server).at("big.html").anchors, kBigLinks);

    std::vector<std::string> replace = argv(*server);
    replace.push_back("-replace");
    runCompletes(*server, replace);
}

}  // namespace
