// One act of a user's is one stop of a qdwebload run, from the disk and
// from a tar archive, though it brings the stop signal twice: the real GNU
// timeout, `kill` sent twice at once, a terminal window closed under an
// interactive bash that runs the upload as its job. A second Ctrl-C a
// moment later is a second stop. Each comes while the server holds the
// third anchor of the first page, and the store is read back after the run
// and after the rerun.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <tuple>

#include "support/peerprocess.h"
#include "tools/qdwebload/heldwebload.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/stopacts.h"

namespace {

using heldwebload::HeldWebload;
using heldwebload::kSources;
using heldwebload::Source;
using interrupttest::GroupRun;
using interrupttest::kSameStopMs;
using interrupttest::kSecondSignals;
using interrupttest::SecondSignal;
using interrupttest::ShellJob;
using interrupttest::SignalGap;
using interrupttest::statistic;
using interrupttest::stoppedStatus;
using interrupttest::TimeoutRun;

class QdwebloadOneAct : public HeldWebload, public testing::WithParamInterface<Source> {
  protected:
    bool fromTar() const override { return GetParam().tar; }
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadOneAct, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// `timeout` sends SIGTERM to the program and then to its process group:
// one stop. The page is finished, the run says so and ends 143, and the
// rerun with -exist stores the rest.
TEST_P(QdwebloadOneAct, TimeoutIsOneStop) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    TimeoutRun run(argv(*server), root_);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    ASSERT_TRUE(run.fire());
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(SIGTERM)) << run.out() << run.err();

    saysThePageWasFinished(run.out(), run.err());
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

// The terminal window of an interactive bash that runs the upload as its
// job is closed: bash passes SIGHUP on to the job, the kernel sends it
// again as bash ends, and every later write to the terminal fails (the
// last line goes there; the lines of the objects and the statistics to a
// file). One stop: the page is finished, the run ends 129, and the rerun
// with -exist stores the rest.
TEST_P(QdwebloadOneAct, ATerminalClosedUnderAnInteractiveShellIsOneStop) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    ShellJob shell(argv(*server), root_);
    ASSERT_TRUE(shell.started());
    ASSERT_EQ(server->events("held").size(), 1u);
    ASSERT_TRUE(shell.jobStarted());
    ASSERT_TRUE(shell.closeTerminal());
    ASSERT_TRUE(server->release());
    ASSERT_EQ(shell.wait(), stoppedStatus(SIGHUP));

    EXPECT_EQ(statistic(shell.out(), "inserted"), 1) << shell.out();
    EXPECT_EQ(statistic(shell.out(), "errors"), 0) << shell.out();
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

class QdwebloadSecondSignal : public HeldWebload,
                              public testing::WithParamInterface<std::tuple<Source, SecondSignal>> {
  protected:
    bool fromTar() const override { return std::get<0>(GetParam()).tar; }
    const SecondSignal& row() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(SourcesAndGaps, QdwebloadSecondSignal,
                         testing::Combine(testing::ValuesIn(kSources),
                                          testing::ValuesIn(kSecondSignals)),
                         [](const testing::TestParamInfo<std::tuple<Source, SecondSignal>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A second signal within the window finishes the page as the first one
// alone does (143 or 130, the rerun with -exist stores the rest); one 0.2 s
// later ends the run at once, the page named as left incomplete, nothing
// sent after the held anchor, and the rerun with -replace stores it whole.
TEST_P(QdwebloadSecondSignal, IsOneStopWithinTheWindowAndASecondOneAfter) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), root_);
    signalWhenHeld(run, *server, row().first);
    SignalGap gap;
    ASSERT_TRUE(run.signalAfter(row().second, row().gapMs, &gap));
    if (row().secondStop) {
        ASSERT_GE(gap.atLeastMs, row().gapMs);
        ASSERT_EQ(run.wait(), stoppedStatus(row().first)) << run.out() << run.err();
        nothingSentAfterTheHeldRequest(*server);
        ASSERT_TRUE(server->release());
        saysThePageIsLeftIncomplete(run.out(), run.err());
        rerunCompletes(*server, "-replace");
        return;
    }
    ASSERT_TRUE(server->release());
    ASSERT_EQ(run.wait(), stoppedStatus(row().first)) << run.out() << run.err();
    // A machine too busy to send the second signal within the window
    // leaves the case open; the run was a valid one of either kind.
    if (gap.atMostMs >= kSameStopMs)
        GTEST_SKIP() << "the signals came " << gap.atMostMs << " ms apart";
    saysThePageWasFinished(run.out(), run.err());
    storedUpToThePage(*server);
    rerunCompletes(*server, "-exist");
}

}  // namespace
