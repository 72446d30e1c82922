// SIGTERM (kill, timeout) and SIGHUP (a lost session) as the stop request of
// a qdupload run over both protocols, as Ctrl-C is, each first and each
// after another kind, sent to the program's process group while the server
// holds the page on its way (native: its third anchor; QDTP: its
// insertion), with the store read back afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/peerprocess.h"
#include "tools/qdupload/heldupload.h"
#include "tools/upload/interruptedrun.h"

namespace {

using heldupload::HeldUpload;
using heldupload::kProtocols;
using heldupload::Protocol;
using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::pagesMissingAnchors;
using interrupttest::statistic;
using interrupttest::stoppedStatus;
using interrupttest::StopSignals;
using interrupttest::StoredObject;
using interrupttest::treeObjects;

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

// A second signal, of another kind, 0.3 s after the first (a second act
// of the user's) while the server holds the page ends the run at once,
// with the idle limit far off: the page is named as left
// incomplete, with no error line for it, nothing more is sent, the
// statistics are printed and the run ends with 128 + the first signal's
// number. A second run with -replace stores the page whole.
TEST_P(StopSignalsOverBothProtocols, SecondSignalEndsAtOnceAndNamesThePageLeftIncomplete) {
    std::unique_ptr<TestServer> server = heldServer();
    ASSERT_TRUE(server->ok());
    GroupRun run(argv(*server), dir_);
    signalWhenHeld(run, *server, signals().first);
    ASSERT_TRUE(run.signalAfter(signals().second, interrupttest::kSecondActMs));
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
    if (anchorsStored()) {
        EXPECT_EQ(pagesMissingAnchors(objects), "");
    }
}

}  // namespace
