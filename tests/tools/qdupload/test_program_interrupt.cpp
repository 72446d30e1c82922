// Ctrl-C during a qdupload run over both protocols, sent to the program's
// process group as a terminal sends it, and a terminal that goes away, at a
// moment the server's log chooses: the server holds the page on its way
// (native: its third anchor; QDTP: its insertion) until the test lets it go
// on. The other stop signals: test_program_signals.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/heldupload.h"
#include "tools/qdupload/programfixture.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldupload::HeldUpload;
using heldupload::kProtocols;
using heldupload::Protocol;
using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::occurrences;
using interrupttest::pagesMissingAnchors;
using interrupttest::statistic;
using interrupttest::stoppedStatus;
using interrupttest::StoredObject;
using interrupttest::Streams;
using interrupttest::Terminal;
using interrupttest::treeObjects;
using qduploadtest::kProgram;
using qduploadtest::QdUploadProgram;

class InterruptOverBothProtocols : public HeldUpload, public testing::WithParamInterface<Protocol> {
  protected:
    bool qdtp() const override { return GetParam().qdtp; }
};

INSTANTIATE_TEST_SUITE_P(Protocols, InterruptOverBothProtocols, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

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
    if (anchorsStored()) {
        EXPECT_LT(stored(*server).at("big.html").anchors, kBigLinks);
    }

    std::vector<std::string> replace = argv(*server);
    replace.push_back("-replace");
    GroupRun again(replace, dir_);
    ASSERT_EQ(again.wait(), 0) << again.err();
    const std::map<std::string, StoredObject> objects = stored(*server);
    for (const auto& object : treeObjects()) EXPECT_TRUE(objects.at(object.name).found);
    if (anchorsStored()) {
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }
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
// (0.3 s later) ends the wait for the answer and the run at once.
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
    ASSERT_TRUE(cut.signalAfter(SIGINT, interrupttest::kSecondActMs));
    ASSERT_EQ(cut.wait(), 130) << cut.err();
    EXPECT_EQ(occurrences(cut.err(), "qdupload: interrupted; no object was stored\n"), 1)
        << cut.err();
    EXPECT_EQ(occurrences(cut.out(), kQuestion), 1) << cut.out();
    EXPECT_EQ(statistic(cut.out(), "replaced"), 0) << cut.out();
    EXPECT_EQ(statistic(cut.out(), "errors"), 0) << cut.out();
}

}  // namespace
