// SIGTERM (kill, timeout) and SIGHUP (a lost session) as the stop request of
// a qdwebload run from the disk and from a tar archive, as Ctrl-C is, each
// first and each after another kind, sent to the program's process group
// while the server holds the third anchor of the first page, with the store
// read back afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdwebload/heldwebload.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldwebload::HeldWebload;
using heldwebload::kSources;
using heldwebload::Source;
using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;
using interrupttest::stoppedStatus;
using interrupttest::StopSignals;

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

// A second signal, of another kind, 0.3 s after the first (a second act
// of the user's) while the server holds the page ends the run at once,
// with the idle limit far off: the page is named as left
// incomplete, with no error line for it, nothing more is sent, the
// statistics are printed and the run ends with 128 + the first signal's
// number. A second run with -replace stores the page whole.
TEST_P(QdwebloadStopSignals, SecondSignalEndsAtOnceAndNamesThePageLeftIncomplete) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), root_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(run.signalAfter(signals().second, interrupttest::kSecondActMs));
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

}  // namespace
