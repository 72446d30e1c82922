// One act of a user's is one stop of a qdupload run, over both protocols,
// though it brings the stop signal twice: the real GNU timeout, `kill` sent
// twice at once, a terminal window closed under an interactive bash that
// runs the upload as its job. A second Ctrl-C a moment later is a second
// stop. Each comes while the server holds the page on its way (native: its
// third anchor; QDTP: its insertion), and the store is read back after the
// run and after the rerun.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/heldupload.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/stopacts.h"

namespace {

using heldupload::HeldUpload;
using heldupload::kProtocols;
using heldupload::Protocol;
using interrupttest::GroupRun;
using interrupttest::kSameStopMs;
using interrupttest::kSecondSignals;
using interrupttest::SecondSignal;
using interrupttest::ShellJob;
using interrupttest::SignalGap;
using interrupttest::stoppedStatus;
using interrupttest::TimeoutRun;

class OneActOverBothProtocols : public HeldUpload, public testing::WithParamInterface<Protocol> {
  protected:
    bool qdtp() const override { return GetParam().qdtp; }
};

INSTANTIATE_TEST_SUITE_P(Protocols, OneActOverBothProtocols, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& info) {
                             return std::string(info.param.name);
                         });

// `timeout` sends SIGTERM to the program and then to its process group:
// one stop. The page is finished, the run says so and ends 143, and the
// rerun with -exist stores the rest.
TEST_P(OneActOverBothProtocols, TimeoutIsOneStop) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    TimeoutRun run(argv(*server), dir_);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    ASSERT_TRUE(run.fire());
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(SIGTERM)) << run.err();

    saysThePageWasFinished(run.out(), run.err());
    noRequestAfterThePage(*server);
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

// The terminal window of an interactive bash that runs the upload as its
// job is closed: bash passes SIGHUP on to the job, the kernel sends it
// again as bash ends, and every later write to the terminal fails (its
// messages and last line go there; its statistics to a file). One stop:
// the page is finished, the run ends 129, and the rerun with -exist stores
// the rest.
TEST_P(OneActOverBothProtocols, ATerminalClosedUnderAnInteractiveShellIsOneStop) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    ShellJob shell(argv(*server), dir_);
    ASSERT_TRUE(shell.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    ASSERT_TRUE(shell.jobStarted());
    ASSERT_TRUE(shell.closeTerminal());
    ASSERT_TRUE(server->release());
    ASSERT_EQ(shell.wait(), stoppedStatus(SIGHUP));

    // a.txt and the page, and no error.
    EXPECT_EQ(interrupttest::statistic(shell.out(), "inserted"), 2) << shell.out();
    EXPECT_EQ(interrupttest::statistic(shell.out(), "errors"), 0) << shell.out();
    noRequestAfterThePage(*server);
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

class SecondSignalOverBothProtocols
    : public HeldUpload,
      public testing::WithParamInterface<std::tuple<Protocol, SecondSignal>> {
  protected:
    bool qdtp() const override { return std::get<0>(GetParam()).qdtp; }
    const SecondSignal& row() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(
    ProtocolsAndGaps, SecondSignalOverBothProtocols,
    testing::Combine(testing::ValuesIn(kProtocols), testing::ValuesIn(kSecondSignals)),
    [](const testing::TestParamInfo<std::tuple<Protocol, SecondSignal>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A second signal within the window finishes the page as the first one
// alone does (143 or 130, the rerun with -exist stores the rest); one 0.2 s
// later ends the run at once, the page named as left incomplete, nothing
// sent after the held request, and the rerun with -replace stores it whole.
TEST_P(SecondSignalOverBothProtocols, IsOneStopWithinTheWindowAndASecondOneAfter) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), dir_);
    signalWhenHeld(run, *server, row().first);
    SignalGap gap;
    ASSERT_TRUE(run.signalAfter(row().second, row().gapMs, &gap));
    if (row().secondStop) {
        ASSERT_GE(gap.atLeastMs, row().gapMs);
        ASSERT_EQ(run.wait(), stoppedStatus(row().first)) << run.err();
        nothingSentAfterTheHeldRequest(*server);
        ASSERT_TRUE(server->release());
        saysThePageIsLeftIncomplete(run.out(), run.err());
        rerunCompletes(*server, "-replace");
        return;
    }
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(row().first)) << run.err();
    // A machine too busy to send the second signal within the window
    // leaves the case open; the run was a valid one of either kind.
    if (gap.atMostMs >= kSameStopMs)
        GTEST_SKIP() << "the signals came " << gap.atMostMs << " ms apart";
    saysThePageWasFinished(run.out(), run.err());
    noRequestAfterThePage(*server);
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

}  // namespace
