// Ctrl-C while the walk's last object is on its way, from the disk and from
// a tar archive: the server holds the 20th of the last page's 60 anchors
// when the signal goes to the program's group. The page is finished, and
// the stop is taken all the same, though no pass after the walk has work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "support/peerprocess.h"
#include "tools/qdwebload/webloadenv.h"
#include "tools/upload/interruptedrun.h"

namespace {

using interrupttest::GroupRun;
using interrupttest::occurrences;
using interrupttest::statistic;

using webloadenv::kProgram;
using webloadenv::kSources;
using webloadenv::Source;

constexpr int kLastLinks = 60;

class QdwebloadLastObject : public testing::TestWithParam<Source> {
  protected:
    void SetUp() override {
        root_ = webloadenv::freshHome("qdw-last-");
        ASSERT_FALSE(root_.empty());
        signal(SIGPIPE, SIG_IGN);
        // The walk takes a.txt, then the folder sub and its one page last.
        const std::string www = root_ + "/www";
        ASSERT_EQ(::mkdir(www.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((www + "/sub").c_str(), 0755), 0);
        std::ofstream(www + "/a.txt") << "text\n";
        std::string page = "<html><title>Last</title><body>\n";
        for (int i = 0; i < kLastLinks; ++i)
            page +=
                "<a href=\"../a.txt#p" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
        std::ofstream(www + "/sub/last.html") << page << "</body></html>\n";
        if (GetParam().tar) {
            ASSERT_EQ(std::system(("cd '" + www + "' && tar -cf ../www.tar .").c_str()), 0);
        }
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::vector<std::string> argv(const TestServer& server) const {
        std::vector<std::string> args = {
            kProgram,     "-qdhost", "127.0.0.1", "-qdport", std::to_string(server.port()),
            "-statistics"};
        if (GetParam().tar)
            args.insert(args.end(), {"-tarfile", "www.tar"});
        else
            args.insert(args.end(), {"-basedir", "www"});
        return args;
    }
    // The anchors the store holds for the page; -1 when it is not there.
    static int storedAnchors(const TestServer& server) {
        QD_API_ODCSP api("127.0.0.1", server.port());
        QD_API_srcAnchors_In in;
        in.objectIdentifier = "sub/last.html";
        const QD_API_srcAnchors_Out out = api.srcAnchors(in);
        return out.error.error() ? -1 : out.objects.count();
    }

    std::string root_;
};

INSTANTIATE_TEST_SUITE_P(Sources, QdwebloadLastObject, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

// The first Ctrl-C while the last page is on its way: the page is stored
// with all its anchors, the run says where it stopped, prints its
// statistics and ends 130, not 0 as a run the signal never reached.
TEST_P(QdwebloadLastObject, CtrlCDuringTheLastPageIsTaken) {
    TestServer server({"native", "--shared-store", "--dcache", "--anchor-records", "--hold",
                       "insert:20:\"parameters\": \"Doc="});
    ASSERT_TRUE(server.ok());
    GroupRun run(argv(server), root_);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(server.events("held").size(), 1u);
    ASSERT_TRUE(run.interrupt());
    ASSERT_TRUE(server.release());
    ASSERT_EQ(run.wait(), 130) << run.out() << run.err();

    const std::string all = run.out() + run.err();
    EXPECT_EQ(occurrences(all, "qdwebload: interrupted; the last object stored is sub/last.html\n"),
              1)
        << all;
    EXPECT_EQ(occurrences(all, "interrupted"), 1) << all;
    EXPECT_EQ(occurrences(all, "rror:"), 0) << all;
    EXPECT_EQ(statistic(run.out(), "inserted"), 3) << run.out();
    EXPECT_EQ(statistic(run.out(), "errors"), 0) << run.out();
    EXPECT_EQ(storedAnchors(server), kLastLinks);
}

}  // namespace
