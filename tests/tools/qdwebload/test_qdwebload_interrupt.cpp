// Ctrl-C during a qdwebload run, from the disk and from a tar archive, sent
// to the program's process group as a terminal sends it, and a terminal
// that goes away, at a moment the server's log chooses: the server holds
// the third anchor of the first page until the test lets it go on. The
// other stop signals: test_qdwebload_signals.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdwebload/heldwebload.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldwebload::HeldWebload;
using heldwebload::kSources;
using heldwebload::Source;
using interrupttest::GroupRun;
using interrupttest::kBigLinks;
using interrupttest::occurrences;
using interrupttest::stoppedStatus;
using interrupttest::Streams;
using interrupttest::Terminal;

class QdwebloadInterrupt : public HeldWebload, public testing::WithParamInterface<Source> {
  protected:
    bool fromTar() const override { return GetParam().tar; }
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadInterrupt, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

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
